/*
 * Builds a PNG byte stream in memory from its IHDR fields: the signature, then IHDR, one IDAT
 * holding `stream` exactly as given, and an empty IEND. Each chunk is a big-endian length, the
 * four-letter type, the data and a CRC. Nothing checks that `stream` is valid zlib or matches the
 * sizes.
 */
#pragma once

#include "SwfWriter.h"

#include <cstdint>
#include <zlib.h>

namespace pictavon::test {

// A PNG file from its IHDR fields and the stream its one IDAT chunk holds
// (`interlace` 1: Adam7).
inline swfwriter::Bytes pngFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour,
                                const swfwriter::Bytes& stream, uint8_t interlace = 0) {
    swfwriter::Bytes out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    const auto chunk = [&](const char* type, const swfwriter::Bytes& data) {
        const auto length = uint32_t(data.size());
        out.insert(out.end(), {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                               uint8_t(length)});
        // The CRC covers the type and the data but not the length, so the count starts here, after
        // the four length bytes.
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        const uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
        out.insert(out.end(),
                   {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    };
    // Width and height are big-endian; compression and filter method are written as 0, the only
    // values the PNG standard defines.
    chunk("IHDR", {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width),
                   uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8),
                   uint8_t(height), depth, colour, 0, 0, interlace});
    chunk("IDAT", stream);
    chunk("IEND", {});
    return out;
}

} // namespace pictavon::test
