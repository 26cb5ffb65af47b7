#include "PngCheck.h"

#include <cstring>
#include <libdeflate.h>

namespace swf {

namespace {

uint32_t be32(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

bool isLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether the 13 bytes of an IHDR chunk describe a picture a decoder reads.
bool soundHeader(const uint8_t* h) {
    const uint32_t width = be32(h);
    const uint32_t height = be32(h + 4);
    const uint8_t depth = h[8];
    const uint8_t colour = h[9];
    bool depthFits = false;
    switch (colour) {
    case 0: // grey
        depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        break;
    case 3: // palette
        depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8;
        break;
    case 2: // RGB
    case 4: // grey and alpha
    case 6: // RGBA
        depthFits = depth == 8 || depth == 16;
        break;
    default:
        break;
    }
    const uint32_t most = uint32_t(1) << 31;
    return width > 0 && width < most && height > 0 && height < most && depthFits && h[10] == 0 &&
           h[11] == 0 && h[12] <= 1;
}

} // namespace

std::string pngDamage(std::span<const uint8_t> png) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) {
        return "it does not start with the PNG signature";
    }
    bool sawData = false;
    for (size_t at = 8;;) {
        if (png.size() - at < 12) {
            return at == png.size() ? "it ends without an IEND chunk"
                                    : "it ends inside a chunk header";
        }
        const uint32_t length = be32(&png[at]);
        const uint8_t* type = &png[at + 4];
        const std::string name(reinterpret_cast<const char*>(type), 4);
        if (!isLetter(type[0]) || !isLetter(type[1]) || !isLetter(type[2]) || !isLetter(type[3])) {
            return "a chunk at byte " + std::to_string(at) + " has no valid type";
        }
        if (length > 0x7fffffffu || png.size() - at - 12 < length) {
            return "chunk " + name + " runs past the end of the data";
        }
        const uint32_t stored = be32(&png[at + 8 + length]);
        if (libdeflate_crc32(0, type, size_t(length) + 4) != stored) {
            return "chunk " + name + " fails its checksum";
        }
        const bool first = at == 8;
        if (first != (name == "IHDR")) {
            return first ? "it does not start with an IHDR chunk" : "it has a second IHDR chunk";
        }
        if (first && (length != 13 || !soundHeader(type + 4))) {
            return "its IHDR chunk does not describe a picture";
        }
        if (name == "IDAT") {
            sawData = true;
        }
        if (name == "IEND") {
            return sawData ? std::string() : "it has no IDAT chunk";
        }
        at += size_t(length) + 12;
    }
}

} // namespace swf
