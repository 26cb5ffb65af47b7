#pragma once

#include <array>
#include <cstdint>
#include <nettle/sha2.h>
#include <span>
#include <string>

namespace swf {

// SHA-256, fed in pieces (nettle's, which uses the processor's SHA
// instructions where there are any).
class Sha256 {
public:
    Sha256();
    void add(std::span<const uint8_t> data);
    // The digest; the object is spent afterwards.
    std::array<uint8_t, 32> finish();

    // The digest of `data` as 64 lower-case hex digits.
    static std::string hex(std::span<const uint8_t> data);

private:
    sha256_ctx context_;
};

} // namespace swf
