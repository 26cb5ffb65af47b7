/*
 * Builds a Linux-only test ballast that makes the process large: it maps one private anonymous
 * area of `mappedMiB`, splits it into many kernel mappings by making the last page of every MiB
 * read-only, then writes one byte into each of about `residentMiB` worth of pages spread evenly
 * over the area. The destructor unmaps the whole area in one call. `describeProcess` reads
 * /proc/self/status and /proc/self/maps to report the resulting resident size, mapped size and
 * mapping count.
 */
#include "WindowBallast.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/mman.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Returns the number after "field:" on the first line that begins with it, or 0 when the file or
// field is absent; atol skips the padding and stops at " kB", so "VmRSS:   2048 kB" gives 2048.
long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return 0;
}

} // namespace

WindowBallast::WindowBallast(std::size_t mappedMiB, std::size_t residentMiB)
    : bytes_(mappedMiB * kMiB) {
    // Zero MiB maps nothing, and base_ stays null so the destructor skips munmap.
    if (bytes_ == 0) {
        return;
    }
    void* area = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        std::perror("mmap");
        std::exit(1);
    }
    base_ = static_cast<char*>(area);
    // One read-only page in every MiB keeps the areas apart, as separate
    // mappings are; the pages touched are spread over the whole.
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    // Each pass protects the last page of one MiB: with 4 KiB pages and a 2 MiB area, the pages at
    // 1 MiB minus 4 KiB and 2 MiB minus 4 KiB.
    for (std::size_t at = kMiB - page; at < bytes_; at += kMiB) {
        mprotect(base_ + at, page, PROT_READ);
    }
    const std::size_t pages = bytes_ / page;
    // Capped at the page count; when it is 0 the loop below never runs, so its division is never
    // reached.
    const std::size_t touched = std::min(residentMiB * kMiB / page, pages);
    for (std::size_t i = 0; i < touched; ++i) {
        // Spreads the touches evenly: with 512 pages and 256 touched, i = 3 gives page 6, so every
        // second page is written.
        const std::size_t at = (i * pages / touched) * page;
        // Skips the read-only last page of each MiB, where a write would fault.
        if ((at + page) % kMiB != 0) {
            base_[at] = 1;
        }
    }
}

WindowBallast::~WindowBallast() {
    if (base_ != nullptr) {
        munmap(base_, bytes_);
    }
}

std::string WindowBallast::describeProcess() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    // Each line of /proc/self/maps is one mapping.
    long areas = 0;
    while (std::getline(maps, line)) {
        ++areas;
    }
    char text[160];
    std::snprintf(text, sizeof text, "%.0f MiB resident, %.0f MiB mapped in %ld areas",
                  double(statusKiB("VmRSS")) / 1024.0, double(statusKiB("VmSize")) / 1024.0, areas);
    return text;
}

} // namespace bench
