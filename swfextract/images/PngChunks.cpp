/*
 * Reads and writes the framing of PNG files. It checks the signature and reads a chunk's length
 * and type at an offset. It computes the CRC-32 over a chunk's type and data with libdeflate, and
 * writes a chunk's length, type and checksum around its data.
 */
#include "PngChunks.h"

#include "ByteOrder.h"

#include <cstring>
#include <libdeflate.h>

namespace swf {

bool hasPngSignature(std::span<const uint8_t> data) {
    return data.size() >= sizeof kPngSignature &&
           std::memcmp(data.data(), kPngSignature, sizeof kPngSignature) == 0;
}

bool PngChunk::is(const char* name) const {
    return std::memcmp(type, name, 4) == 0;
}

std::string PngChunk::name() const {
    return std::string(reinterpret_cast<const char*>(type), 4);
}

std::optional<PngChunk> pngChunkAt(std::span<const uint8_t> png, size_t at) {
    // Testing the bytes left after `at`, rather than adding 8 to it, keeps an `at` near the top of
    // size_t from wrapping around.
    if (at > png.size() || png.size() - at < 8) {
        return std::nullopt;
    }
    return PngChunk{at, uint32_t(swf_get_be(png.data() + at, 4)), png.data() + at + 4};
}

uint32_t pngChunkChecksum(const uint8_t* type, size_t length) {
    return libdeflate_crc32(0, type, length + 4);
}

uint8_t* closePngChunk(uint8_t* at, const char* type, size_t size) {
    swf_put_be(at, size, 4);
    std::memcpy(at + 4, type, 4);
    // The type lies directly before the data, so one CRC over length + 4 bytes from at + 4 covers
    // both.
    swf_put_be(at + 8 + size, pngChunkChecksum(at + 4, size), 4);
    return at + 8 + size + 4;
}

} // namespace swf
