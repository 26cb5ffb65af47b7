/*
 * Wraps nettle's SHA-256 context: set up in the constructor, updated with each piece, then
 * finished into a 32-byte digest; hex runs all three on one buffer and writes the digest with
 * lowerHex.
 */
#include "Sha256.h"

#include "Json.h"

namespace swf {

Sha256::Sha256() {
    sha256_init(&context_);
}

void Sha256::add(std::span<const uint8_t> data) {
    sha256_update(&context_, data.size(), data.data());
}

std::array<uint8_t, 32> Sha256::finish() {
    std::array<uint8_t, 32> digest{};
    sha256_digest(&context_, digest.size(), digest.data());
    return digest;
}

std::string Sha256::hex(std::span<const uint8_t> data) {
    Sha256 sha;
    sha.add(data);
    const std::array<uint8_t, 32> digest = sha.finish();
    return lowerHex({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

} // namespace swf
