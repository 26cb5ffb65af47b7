#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace swf {

// An open file descriptor, closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }

    // Takes `fd` in place of the one held.
    void reset(int fd) {
        close();
        fd_ = fd;
    }

    // Gives the descriptor up without closing it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false when the close reported an error (errno says which).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Reads up to `size` bytes from the descriptor's position, fewer only at the
// end of the file. Returns the count, or -1 on an error (errno says which).
ptrdiff_t readFully(int fd, void* out, size_t size);

// Writes every byte of `pieces`, one after another, at the descriptor's
// position; false on an error (errno says which; ENOSPC when nothing more
// could be written).
bool writeFully(int fd, std::span<const std::span<const uint8_t>> pieces);

// The pieces as the vectors writev takes.
std::vector<iovec> ioPieces(std::span<const std::span<const uint8_t>> pieces);

} // namespace swf
