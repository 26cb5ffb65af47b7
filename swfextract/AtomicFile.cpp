/*
 * Writes image files whole or not at all. The target is first refused if it is a folder; the bytes
 * are then written into a new file from pv_new_file_open, which pv_new_file_commit gives the final
 * name, while a failed write discards it instead. Every failure becomes an SwfError naming the
 * path or the failing step, with the system's error text.
 */
#include "AtomicFile.h"

#include "QuickCopy.h"
#include "SwfError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/uio.h>
#include <vector>

namespace swf {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw SwfError("cannot write the image: " + what + ": " + std::strerror(error));
}

void writeAll(int fd, std::span<const std::span<const uint8_t>> pieces) {
    // Empty pieces are left out, and since writev takes at most IOV_MAX entries per call, longer
    // lists are sent in batches.
    std::vector<iovec> left;
    for (const auto piece : pieces) {
        if (!piece.empty()) {
            left.push_back({const_cast<uint8_t*>(piece.data()), piece.size()});
        }
    }
    size_t first = 0;
    while (first < left.size()) {
        const int count = int(std::min<size_t>(left.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd, left.data() + first, count);
        if (n < 0) {
            // An interrupted call retries the same batch; any other error throws.
            if (errno == EINTR) {
                continue;
            }
            fail("write", errno);
        }
        // Step past what was written, which may end inside a piece.
        size_t done = size_t(n);
        // Example: pieces of 10 and 20 bytes with 15 written: the first entry is passed, done
        // becomes 5, and the second entry restarts 5 bytes in with 15 left.
        while (first < left.size() && done >= left[first].iov_len) {
            done -= left[first].iov_len;
            ++first;
        }
        if (done > 0) {
            left[first].iov_base = static_cast<uint8_t*>(left[first].iov_base) + done;
            left[first].iov_len -= done;
        }
    }
}

} // namespace

uint64_t randomForNames() {
    return pv_random();
}

void writeFileAtomically(const std::string& path, std::span<const uint8_t> data) {
    const std::span<const uint8_t> pieces[] = {data};
    writeFileAtomically(path, pieces);
}

void writeFileAtomically(const std::string& path,
                         std::span<const std::span<const uint8_t>> pieces) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        throw SwfError("cannot write the image: " + path + " is a folder");
    }
    // The bytes go to an unnamed or temporary file that takes the name at the end.
    auto file = std::make_unique<pv_new_file>();
    // A nonzero result is an errno value.
    if (const int error = pv_new_file_open(file.get(), path.c_str())) {
        fail(path, error);
    }
    try {
        writeAll(file->fd, pieces);
    } catch (...) {
        pv_new_file_discard(file.get());
        throw;
    }
    // The commit may name the step that failed; without one the message names the path.
    const char* step = nullptr;
    if (const int error = pv_new_file_commit(file.get(), &step)) {
        fail(step ? step : path, error);
    }
}

} // namespace swf
