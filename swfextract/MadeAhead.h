#pragma once

#include "Bitmap.h"
#include "FileDescriptor.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace swf::cache {

// Pictures made ahead of the calls that will ask for them, kept beside a cache
// entry as "STEM.ID.jpg.out" or "STEM.ID.png.out" (the picture, the key of the
// content it was made from and a checksum; see QuickCopy.h), and the
// entry's lock file "STEM.lock", one byte of which guards each picture while
// one process makes it. A picture file is written whole or not at all and is
// checked before use.
class MadeAhead {
public:
    MadeAhead(std::string stem, std::string key) : stem_(std::move(stem)), key_(std::move(key)) {}

    const std::string& key() const { return key_; }
    // The picture, checked; nothing when there is none, it is damaged or it
    // was made from other content.
    std::optional<std::vector<uint8_t>> load(uint16_t id, ImageKind kind) const;
    bool has(uint16_t id, ImageKind kind) const;
    // Keeps a picture (whole or not at all); quietly nothing when it cannot.
    // An empty one marks a picture its call has to make.
    void store(uint16_t id, ImageKind kind, std::span<const uint8_t> image) const;
    // The same for a picture in pieces, written one after another.
    void store(uint16_t id, ImageKind kind, std::span<const std::span<const uint8_t>> pieces) const;

    // Holds one picture's lock until it goes out of scope.
    class Lock {
    public:
        Lock() = default;
        Lock(Lock&& other) noexcept : fd_(other.fd_), byte_(other.byte_) { other.fd_ = -1; }
        Lock& operator=(Lock&&) = delete;
        ~Lock();
        bool held() const { return fd_ >= 0; }

    private:
        friend class MadeAhead;
        int fd_ = -1; // not owned
        uint64_t byte_ = 0;
    };
    // Takes the picture's lock, waiting at most `wait` while another process
    // holds it. Not held when that did not let go in time, or when the lock
    // file is unusable.
    Lock lock(uint16_t id, ImageKind kind, std::chrono::milliseconds wait) const;

    // Marks a process making pictures for this entry (and any process it
    // forks) until its end; `waitForMakers` returns once no process is marked.
    bool markMaker() const;
    void waitForMakers() const;

private:
    std::string path(uint16_t id, ImageKind kind) const;
    int lockFile() const;

    std::string stem_;
    std::string key_;
    mutable FileDescriptor lockFile_;
};

} // namespace swf::cache
