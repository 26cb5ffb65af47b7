#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace swf {

// How a PNG file is laid out: the signature, then chunks, each its data's
// length (4 bytes, big-endian), its type (4 letters), the data and a CRC-32
// of the type and the data. The one reader and writer of that layout.

inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};

bool hasPngSignature(std::span<const uint8_t> data);

// A chunk as its header gives it; its data and checksum need not be there.
struct PngChunk {
    size_t at = 0;       // of the header in the file
    uint32_t length = 0; // of the data
    const uint8_t* type = nullptr;

    bool is(const char* name) const;
    std::string name() const;
    // Where the chunk after it starts.
    uint64_t next() const { return uint64_t(at) + 12 + length; }
};

// The header of the chunk at `at`, or nothing when its 8 bytes are not all there.
std::optional<PngChunk> pngChunkAt(std::span<const uint8_t> png, size_t at);

// The checksum a chunk stores after its data, of its type and `length` bytes of data.
uint32_t pngChunkChecksum(const uint8_t* type, size_t length);

// Writes a chunk's length and type at `at`; its `size` bytes of data follow
// them there already. Adds the checksum after the data; returns the end.
uint8_t* closePngChunk(uint8_t* at, const char* type, size_t size);

} // namespace swf
