#pragma once

#include <cstdint>
#include <span>

namespace swf {

class ImageContext;

struct DecodedSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// Takes a decoded picture's rows, top to bottom.
class RowSink {
public:
    virtual ~RowSink() = default;
    // Before the first row: the picture's full size, and the size and channels
    // (3: RGB; 4: RGBA, straight alpha) of the rows that follow, which are
    // smaller when JPEG data is decoded scaled.
    virtual void start(DecodedSize full, uint32_t width, uint32_t height, int channels) = 0;
    virtual void add(const uint8_t* row) = 0;
};

// Decodes a bitmap tag's pixels and hands its rows to `sink` as they come:
// RGBA when the picture has transparency, RGB otherwise. Lossless pixels are
// inflated and handed on a strip at a time, and JPEG data (and its alpha
// plane) a row at a time, so that they are never held whole; JPEG data without
// an alpha plane is decoded at `jpegEighths` / 8 of its size (see decodeJpeg).
// PNG and GIF data go a row at a time too, unless interlaced: then they are
// decoded whole first, and refused when their RGBA rows would pass
// limits.decoderBytes, as JPEG data that needs more of the decoder (a large
// progressive JPEG keeps all its coefficients) is. Returns the picture's full size.
// Unlike renderBitmap, data that will not decode whole is refused: throws
// SwfError saying why, possibly after some rows were handed on.
DecodedSize decodeBitmapPixels(uint16_t code, std::span<const uint8_t> body,
                               std::span<const uint8_t> jpegTables, unsigned jpegEighths,
                               RowSink& sink, const ImageContext& context);

} // namespace swf
