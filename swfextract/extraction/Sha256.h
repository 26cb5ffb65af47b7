#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace swf {

// SHA-256 (FIPS 180-4), fed in pieces.
class Sha256 {
public:
    Sha256();
    void add(std::span<const uint8_t> data);
    // The digest; the object is spent afterwards.
    std::array<uint8_t, 32> finish();

    // The digest of `data` as 64 lower-case hex digits.
    static std::string hex(std::span<const uint8_t> data);

private:
    void block(const uint8_t* p);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> pending_{};
    size_t pendingSize_ = 0;
    uint64_t length_ = 0;
};

} // namespace swf
