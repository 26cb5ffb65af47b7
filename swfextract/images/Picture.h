#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace swf {

// The bytes of a made picture. Either its own, or borrowed: memory the thread
// that made it keeps for its next picture, or part of the bitmap's body. A
// borrowed picture is valid until the thread makes another picture or the
// body goes; `release()` gives bytes of its own either way.
class Picture {
public:
    Picture() = default;
    Picture(std::vector<uint8_t> own) : own_(std::move(own)) {} // NOLINT: a picture of its own
    static Picture borrowed(std::span<const uint8_t> bytes) {
        Picture picture;
        picture.borrowed_ = bytes;
        picture.isBorrowed_ = true;
        return picture;
    }

    std::span<const uint8_t> bytes() const {
        return isBorrowed_ ? borrowed_ : std::span<const uint8_t>(own_);
    }
    size_t size() const { return bytes().size(); }

    std::vector<uint8_t> release() && {
        if (isBorrowed_) {
            return {borrowed_.begin(), borrowed_.end()};
        }
        return std::move(own_);
    }

private:
    std::vector<uint8_t> own_;
    std::span<const uint8_t> borrowed_;
    bool isBorrowed_ = false;
};

} // namespace swf
