#include "AtomicFile.h"

#include "FileDescriptor.h"
#include "SwfError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace swf {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw SwfError("cannot write the image: " + what + ": " + std::strerror(error));
}

// Gives the unnamed file `fd` the name `name` (relative to `folderFd`); fails
// when the name is taken.
int linkUnnamed(int fd, int folderFd, const std::string& name) {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, procPath, folderFd, name.c_str(), AT_SYMLINK_FOLLOW);
}

// Whether an unnamed file can be given a name: that goes through /proc, which
// a sandbox may leave out. Without it a temporary name is used from the start.
bool canNameUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// A random number for temporary file names (the kernel's generator; cheap, and
// safe from several threads).
uint64_t randomForNames() {
    uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != ssize_t(sizeof value)) {
        // No kernel generator: the time and an address still make clashes
        // unlikely, and every temporary file is created exclusively.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        value = uint64_t(now.tv_nsec) * 0x9e3779b97f4a7c15ull ^ uint64_t(now.tv_sec) ^
                uint64_t(uintptr_t(&value)) ^ uint64_t(::getpid()) << 40;
    }
    return value;
}

bool isSpecial(mode_t mode) {
    return !S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode);
}

// Writes into the device, FIFO or socket at `name` as it is: opened without
// creating or truncating anything, and through a link only when `followLink`.
// False when the name turns out to hold no such file any more (removed, or
// replaced meanwhile): it is then written as any other name.
bool writeIntoSpecialFile(int folderFd, const std::string& name,
                          std::span<const std::span<const uint8_t>> pieces, bool followLink) {
    FileDescriptor out(::openat(folderFd, name.c_str(),
                                O_WRONLY | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    if (!out.valid()) {
        if (errno == ENOENT || errno == ELOOP) {
            return false;
        }
        fail(name, errno);
    }
    struct stat opened {};
    if (::fstat(out.get(), &opened) != 0) {
        fail(name, errno);
    }
    if (!isSpecial(opened.st_mode)) {
        return false;
    }
    if (!writeFully(out.get(), pieces)) {
        fail("write", errno);
    }
    if (!out.close()) {
        fail("close", errno);
    }
    return true;
}

void writeWhole(int folderFd, const std::string& name,
                std::span<const std::span<const uint8_t>> pieces, mode_t mode,
                AtSpecialFile special, bool followLink) {
    struct stat existing {};
    if (::fstatat(folderFd, name.c_str(), &existing, 0) == 0 && S_ISDIR(existing.st_mode)) {
        throw SwfError("cannot write the image: " + name + " is a folder");
    }
    // A device or FIFO is written into: replacing it would take it from
    // whoever reads it, or from the whole system for one under /dev.
    if (special == AtSpecialFile::WriteInto &&
        ::fstatat(folderFd, name.c_str(), &existing, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
        isSpecial(existing.st_mode) && writeIntoSpecialFile(folderFd, name, pieces, followLink)) {
        return;
    }
    const size_t slash = name.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string temporary =
        (slash == std::string::npos ? "" : folder + "/") + temporaryNameFor(leaf);

    // Preferred: an unnamed file, so that a killed run leaves nothing at all.
    bool named = false;
    FileDescriptor file(canNameUnnamedFiles() ? ::openat(folderFd, folder.c_str(),
                                                         O_TMPFILE | O_WRONLY | O_CLOEXEC, mode)
                                              : -1);
    if (!file.valid()) {
        file.reset(::openat(folderFd, temporary.c_str(),
                            O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode));
        if (!file.valid()) {
            fail(name, errno);
        }
        named = true;
    }
    auto discard = [&] {
        file.close();
        if (named) {
            ::unlinkat(folderFd, temporary.c_str(), 0);
        }
    };
    if (!writeFully(file.get(), pieces)) {
        const int error = errno;
        discard();
        fail("write", error);
    }
    if (!named) {
        // A new file is linked under its name at once; one that exists is
        // replaced through a temporary name.
        if (linkUnnamed(file.get(), folderFd, name) == 0) {
            if (!file.close()) {
                const int error = errno;
                ::unlinkat(folderFd, name.c_str(), 0);
                fail("close", error);
            }
            return;
        }
        if (linkUnnamed(file.get(), folderFd, temporary) != 0) {
            const int error = errno;
            discard();
            fail(name, error);
        }
        named = true;
    }
    if (!file.close()) {
        const int error = errno;
        discard();
        fail("close", error);
    }
    if (::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
        const int error = errno;
        discard();
        fail(name, error);
    }
}

} // namespace

std::string temporaryNameFor(const std::string& leaf) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx~",
                  static_cast<unsigned long long>(randomForNames()));
    std::string name = ".";
    name.append(leaf, 0, 200);
    name += suffix;
    return name;
}

void writeFileAtomically(const std::string& path, std::span<const uint8_t> data) {
    const std::span<const uint8_t> pieces[] = {data};
    writeFileAtomically(AT_FDCWD, path, pieces, 0666);
}

void writeFileAtomically(const std::string& path,
                         std::span<const std::span<const uint8_t>> pieces) {
    writeFileAtomically(AT_FDCWD, path, pieces, 0666);
}

void writeFileAtomically(int folderFd, const std::string& name,
                         std::span<const std::span<const uint8_t>> pieces, mode_t mode,
                         AtSpecialFile special) {
    writeWhole(folderFd, name, pieces, mode, special, false);
}

void writeNamedOutput(const std::string& path, std::span<const uint8_t> data) {
    const std::span<const uint8_t> pieces[] = {data};
    writeWhole(AT_FDCWD, path, pieces, 0666, AtSpecialFile::WriteInto, true);
}

} // namespace swf
