#include "AtomicFile.h"

#include "FileDescriptor.h"
#include "SwfError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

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

void writeAll(int fd, std::span<const uint8_t> data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write", errno);
        }
        done += size_t(n);
    }
}

std::string temporaryName(const std::string& path) {
    thread_local std::mt19937_64 random{std::random_device{}()}; // writers run on several threads
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx~", static_cast<unsigned long long>(random()));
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

void writeFileAtomically(const std::string& path, std::span<const uint8_t> data) {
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
        writeAll(file.get(), data);
        if (!named) {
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
