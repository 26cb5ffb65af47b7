#include "PngCheck.h"

#include "ByteOrder.h"
#include "Inflate.h"
#include "PngChunks.h"

#include <vector>

namespace swf {

namespace {

uint32_t be32(const uint8_t* at) {
    return uint32_t(swf_get_be(at, 4));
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

// The rows a PNG's image data holds, each a filter byte and then its samples:
// one run of rows, or seven (one a pass) when interlaced.
struct RowRun {
    uint64_t rows = 0;
    uint64_t rowBytes = 0; // after the filter byte
};

std::vector<RowRun> rowRuns(const uint8_t* header) {
    const uint64_t width = be32(header);
    const uint64_t height = be32(header + 4);
    const uint8_t depth = header[8];
    const uint8_t colour = header[9];
    const uint64_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const auto bytesFor = [&](uint64_t pixels) { return (pixels * channels * depth + 7) / 8; };
    if (header[12] == 0) {
        return {{height, bytesFor(width)}};
    }
    // Each pass: its first column and row, and the steps between them.
    static const uint8_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::vector<RowRun> runs;
    for (const auto& p : passes) {
        const uint64_t columns = width > p[0] ? (width - p[0] + p[2] - 1) / p[2] : 0;
        const uint64_t rows = height > p[1] ? (height - p[1] + p[3] - 1) / p[3] : 0;
        if (columns > 0 && rows > 0) { // an empty pass has no rows at all
            runs.push_back({rows, bytesFor(columns)});
        }
    }
    return runs;
}

// What is wrong with the image data: inflated a piece at a time without
// keeping it, every row's filter byte looked at, and the stream read to its
// end. Memory is a fixed piece; time is bounded by the data.
std::string imageDataDamage(const std::vector<std::span<const uint8_t>>& idat,
                            const uint8_t* header) {
    Inflater inflater(idat);
    uint8_t piece[64 * 1024];
    size_t at = 0;
    size_t size = 0;
    for (const RowRun& run : rowRuns(header)) {
        for (uint64_t row = 0; row < run.rows; ++row) {
            // The filter byte, then the row's samples, skipped.
            for (uint64_t left = run.rowBytes + 1; left > 0;) {
                if (at == size) {
                    at = 0;
                    size = inflater.fill(piece);
                    if (size == 0) {
                        return inflater.end() == InflateEnd::Damaged
                                   ? "its image data is damaged"
                                   : "its image data is too short for its picture";
                    }
                }
                if (left == run.rowBytes + 1 && piece[at] > 4) {
                    return "a row of its image data has an unknown filter type " +
                           std::to_string(piece[at]);
                }
                const size_t take = size_t(std::min<uint64_t>(left, size - at));
                at += take;
                left -= take;
            }
        }
    }
    switch (inflater.finish()) {
    case InflateEnd::Complete:
        return {};
    case InflateEnd::Truncated:
        return "its image data is cut short after the pixels";
    case InflateEnd::Damaged:
        break;
    }
    return inflater.checksumFailed() ? "its image data fails its checksum"
                                     : "its image data is damaged after the pixels";
}

} // namespace

std::string pngDamage(std::span<const uint8_t> png) {
    if (!hasPngSignature(png)) {
        return "it does not start with the PNG signature";
    }
    std::vector<std::span<const uint8_t>> idat;
    for (size_t at = sizeof kPngSignature;;) {
        if (png.size() - at < 12) {
            return at == png.size() ? "it ends without an IEND chunk"
                                    : "it ends inside a chunk header";
        }
        const PngChunk chunk = *pngChunkAt(png, at);
        const uint32_t length = chunk.length;
        const uint8_t* type = chunk.type;
        const std::string name = chunk.name();
        if (!isLetter(type[0]) || !isLetter(type[1]) || !isLetter(type[2]) || !isLetter(type[3])) {
            return "a chunk at byte " + std::to_string(at) + " has no valid type";
        }
        if (length > 0x7fffffffu || png.size() - at - 12 < length) {
            return "chunk " + name + " runs past the end of the data";
        }
        const uint32_t stored = be32(&png[at + 8 + length]);
        if (pngChunkChecksum(type, length) != stored) {
            return "chunk " + name + " fails its checksum";
        }
        const bool first = at == sizeof kPngSignature;
        if (first != (name == "IHDR")) {
            return first ? "it does not start with an IHDR chunk" : "it has a second IHDR chunk";
        }
        if (first && (length != 13 || !soundHeader(type + 4))) {
            return "its IHDR chunk does not describe a picture";
        }
        if (name == "IDAT") {
            idat.push_back(png.subspan(at + 8, length));
        }
        if (name == "IEND") {
            return idat.empty() ? "it has no IDAT chunk" : imageDataDamage(idat, &png[16]);
        }
        at = size_t(chunk.next());
    }
}

} // namespace swf
