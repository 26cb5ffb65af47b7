#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace swf {

// The bytes of a made picture. Either its own, or borrowed: memory the thread
// that made it keeps for its next picture, or part of the bitmap's body. A
// borrowed picture is valid until the thread makes another picture or the
// body goes; `release()` gives bytes of its own either way. Bytes embedded in
// the file are written as they are even when damaged; the picture then says
// what is wrong with them.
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

    // Why the picture will not decode, for the user ("the embedded PNG is
    // damaged: ..."); empty when it is sound.
    const std::string& damage() const { return damage_; }
    void setDamage(std::string why) { damage_ = std::move(why); }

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
    std::string damage_;
};

} // namespace swf
