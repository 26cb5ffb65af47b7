#include "Lossless.h"

#include "BitmapTag.h"
#include "ByteOrder.h"
#include "ImageContext.h"
#include "Inflate.h"
#include "KeptBuffer.h"
#include "Pixels.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <algorithm>
#include <cstring>

namespace swf {

namespace {

// Converts `count` rows of inflated pixel data (`stride` bytes apart) into
// the rows at `into`, `intoStride` bytes apart, with premultiplied alpha
// undone on the way. `palette` is the palette of format 3, its alpha already
// undone. `first` is the picture's row the first of them is.
void convertRows(const LosslessHeader& h, bool withAlpha, const uint8_t* palette,
                 const uint8_t* rowsIn, size_t stride, uint8_t* into, size_t intoStride,
                 uint32_t first, uint32_t count) {
    const size_t width = h.width;
    const size_t paletteEntry = withAlpha ? 4 : 3;
    if (h.format == 3) {
        for (uint32_t y = first; y < first + count; ++y) {
            const uint8_t* in = rowsIn + (y - first) * stride;
            uint8_t* o = into + (y - first) * intoStride;
            for (size_t x = 0; x < width; ++x) {
                const uint32_t index = in[x];
                if (index >= h.paletteSize) {
                    throw SwfError("palette index " + std::to_string(index) +
                                   " is past the end of the " + std::to_string(h.paletteSize) +
                                   "-entry palette");
                }
                std::memcpy(o, palette + index * paletteEntry, paletteEntry);
                o += paletteEntry;
            }
        }
    } else if (h.format == 4) {
        for (uint32_t y = first; y < first + count; ++y) {
            const uint8_t* in = rowsIn + (y - first) * stride;
            uint8_t* o = into + (y - first) * intoStride;
            for (size_t x = 0; x < width; ++x) {
                const auto v = unsigned(swf_get_be(in + x * 2, 2));
                for (const unsigned shift : {10u, 5u, 0u}) {
                    const unsigned c = (v >> shift) & 0x1f;
                    *o++ = uint8_t((c << 3) | (c >> 2));
                }
            }
        }
    } else if (withAlpha) { // premultiplied ARGB
        const uint8_t* table = unpremultiplyTable();
        for (uint32_t y = first; y < first + count; ++y) {
            const uint8_t* in = rowsIn + (y - first) * stride;
            uint8_t* o = into + (y - first) * intoStride;
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* p = in + x * 4;
                const uint8_t a = p[0];
                const uint8_t* divided = table + unsigned(a) * 256;
                o[0] = divided[p[1]];
                o[1] = divided[p[2]];
                o[2] = divided[p[3]];
                o[3] = a;
                o += 4;
            }
        }
    } else { // reserved byte, then RGB
        for (uint32_t y = first; y < first + count; ++y) {
            const uint8_t* in = rowsIn + (y - first) * stride;
            uint8_t* o = into + (y - first) * intoStride;
            for (size_t x = 0; x < width; ++x) {
                o[0] = in[x * 4 + 1];
                o[1] = in[x * 4 + 2];
                o[2] = in[x * 4 + 3];
                o += 3;
            }
        }
    }
}

// What is wrong with a lossless picture's compressed data once its pixels are
// decoded: the rest of it is read to its end, so that its end and checksum are
// checked. Empty when nothing is.
std::string damagePastThePixels(Inflater& inflater) {
    const std::string damaged = "the picture's data is damaged: the compressed pixel data ";
    switch (inflater.finish()) {
    case InflateEnd::Complete:
        return {};
    case InflateEnd::Truncated:
        return damaged + "is cut short after the pixels";
    case InflateEnd::Damaged:
        break;
    }
    return damaged +
           (inflater.checksumFailed() ? "fails its checksum" : "is not valid past the pixels");
}

} // namespace

std::string decodeLossless(uint16_t code, std::span<const uint8_t> body, StripOut& out,
                           const ImageContext& context) {
    const LosslessHeader h = readLosslessHeader(body);
    const bool withAlpha = code == kDefineBitsLossless2;
    if (h.format != 3 && h.format != 5 && !(h.format == 4 && !withAlpha)) {
        throw SwfError("the bitmap has an unknown pixel format " + std::to_string(h.format));
    }
    checkDimensions(h.width, h.height, context.limits());
    const size_t width = h.width;
    const size_t height = h.height;
    size_t paletteBytes = 0;
    size_t stride = 0;
    if (h.format == 3) {
        paletteBytes = h.paletteSize * (withAlpha ? 4 : 3);
        stride = (width + 3) & ~size_t(3);
    } else if (h.format == 4) {
        stride = (width * 2 + 3) & ~size_t(3);
    } else {
        stride = width * 4;
    }
    const size_t needed = paletteBytes + stride * height;
    Inflater inflater(h.data);
    size_t got = 0;
    // Fills `into` with the next `size` bytes of pixel data, or says why it cannot.
    const auto read = [&](uint8_t* into, size_t size) {
        const size_t n = inflater.fill({into, size});
        got += n;
        if (n == size) {
            return;
        }
        if (inflater.end() == InflateEnd::Damaged) {
            throw SwfError("the bitmap's compressed pixel data is damaged");
        }
        throw SwfError("the bitmap's pixel data is too short (" + std::to_string(got) + " of " +
                       std::to_string(needed) + " bytes)");
    };

    // The palette with its alpha undone once, rather than every pixel.
    uint8_t palette[256 * 4];
    read(palette, paletteBytes);
    if (withAlpha) {
        unpremultiply({palette, paletteBytes});
    }
    out.start(h.width, h.height, withAlpha ? 4 : 3);
    const size_t stripRows = std::min(height, std::max<size_t>(1, kStripBytes / stride));
    const KeptBuffer strip(KeptBuffer::Inflated, stripRows * stride, context);
    for (size_t first = 0; first < height; first += stripRows) {
        const size_t count = std::min(stripRows, height - first);
        read(strip.data(), count * stride);
        size_t intoStride = 0;
        uint8_t* into = out.strip(uint32_t(first), uint32_t(count), intoStride);
        convertRows(h, withAlpha, palette, strip.data(), stride, into, intoStride, uint32_t(first),
                    uint32_t(count));
        out.stripDone(uint32_t(first), uint32_t(count));
    }
    return damagePastThePixels(inflater);
}

} // namespace swf
