#include "AtomicFile.h"

#include "FileDescriptor.h"
#include "SwfError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace swf {

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void fail(const std::string& what, int error) {
    throw SwfError("cannot write the image: " + what + ": " + std::strerror(error));
}

void writeAll(int fd, std::span<const std::span<const uint8_t>> pieces) {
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
            if (errno == EINTR) {
                continue;
            }
            fail("write", errno);
        }
        // Step past what was written, which may end inside a piece.
        size_t done = size_t(n);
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

std::string temporaryName(const std::string& path) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx~",
                  static_cast<unsigned long long>(randomForNames()));
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name.resize(std::min<size_t>(name.size(), 200)); // stay within the longest file name
    return folder + "." + name + suffix;
}

// Links an unnamed file (O_TMPFILE) under a temporary name.
bool linkUnnamed(int fd, const std::string& name) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, procPath, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace

uint64_t randomForNames() {
    uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != ssize_t(sizeof value)) {
        // No kernel generator: the time and an address still make clashes unlikely,
        // and every temporary file is created exclusively.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        value = uint64_t(now.tv_nsec) * 0x9e3779b97f4a7c15ull ^ uint64_t(now.tv_sec) ^
                reinterpret_cast<uintptr_t>(&value) ^ uint64_t(::getpid()) << 40;
    }
    return value;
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
    const std::string folder = folderOf(path);
    const std::string temporary = temporaryName(path);
    bool named = false;
    // Preferred: an unnamed file, so that a killed run leaves nothing at all.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) {
            fail(path, errno);
        }
        named = true;
    }
    FileDescriptor file(fd);
    try {
        writeAll(file.get(), pieces);
        if (!named) {
            // A new file is linked under its name at once; one that exists is
            // replaced through a temporary name.
            if (linkUnnamed(file.get(), path)) {
                if (!file.close()) {
                    const int error = errno;
                    ::unlink(path.c_str());
                    fail("close", error);
                }
                return;
            }
            if (!linkUnnamed(file.get(), temporary)) {
                fail(path, errno);
            }
            named = true;
        }
        if (!file.close()) {
            fail("close", errno);
        }
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            fail(path, errno);
        }
    } catch (...) {
        if (named) {
            ::unlink(temporary.c_str());
        }
        throw;
    }
}

} // namespace swf
