#include "AtomicFile.h"

#include "FileDescriptor.h"
#include "FileIo.h"
#include "SwfError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace swf {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw SwfError("cannot write the image: " + what + ": " + std::strerror(error));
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
    const std::vector<iovec> vectors = ioPieces(pieces);
    io_failure failure{};
    if (io_write_whole(folderFd, name.c_str(), vectors.data(), vectors.size(), mode, &failure) !=
        0) {
        const int error = errno;
        fail(failure == IO_FAILED_WRITE   ? "write"
             : failure == IO_FAILED_CLOSE ? "close"
                                          : name,
             error);
    }
}

} // namespace

std::string temporaryNameFor(const std::string& leaf) {
    char name[IO_TEMPORARY_NAME_SIZE];
    io_temporary_name(leaf.c_str(), name);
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
