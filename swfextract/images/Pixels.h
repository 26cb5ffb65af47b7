#pragma once

#include "Limits.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace swf {

// Throws SwfError unless 0 < width x height <= limits.pixels.
void checkDimensions(uint64_t width, uint64_t height, const Limits& limits);

class ImageContext;
class PngRows;

// Undoes premultiplied alpha in RGBA samples: each colour sample is clamped to
// its alpha, then divided by it (rounded to nearest); fully transparent pixels
// become black.
void unpremultiply(std::span<uint8_t> rgba);

// What unpremultiply makes of a colour sample `value` with alpha `alpha`, at
// [alpha * 256 + value].
const uint8_t* unpremultiplyTable();

// Sets the alpha samples of `count` RGBA pixels from `alpha` and undoes the
// premultiplied colour as unpremultiply does: for colour decoded apart from
// its alpha plane.
void unpremultiplyWithAlpha(uint8_t* rgba, const uint8_t* alpha, size_t count);

// Where a JPEG's rows are decoded to, a row at a time.
class JpegRowsOut {
public:
    virtual ~JpegRowsOut() = default;
    // Before the first row: the size the rows have.
    virtual void start(uint32_t width, uint32_t height) = 0;
    // Memory for row `y`, then told when it holds the row.
    virtual uint8_t* row(uint32_t y) = 0;
    virtual void rowDone(uint32_t) {}
};

// Decodes JPEG data as decodeJpeg does into `out`, with the decoder's own
// memory held within `memoryLimit` bytes (0: no limit); data that needs more,
// as a large progressive JPEG does, is refused. Throws SwfError.
void decodeJpegRows(std::span<const uint8_t> jpeg, int channels, unsigned eighths,
                    size_t memoryLimit, JpegRowsOut& out, const Limits& limits);

// Decodes JPEG data (as rebuilt by rebuildJpeg) into `rows`, made here at the
// picture's size times `eighths` / 8 (the decoder's own scaling, from 1 to 8,
// which spares it most of the work of a full-size decode): RGB for `channels`
// 3, RGBA with opaque alpha for 4. Throws SwfError.
void decodeJpeg(std::span<const uint8_t> jpeg, int channels, std::optional<PngRows>& rows,
                unsigned eighths, const ImageContext& context);

// Decodes GIF data (the first frame on its logical screen, or alone when the
// screen has no size) into `rows`, made here as RGBA at the screen's size.
// Only the first frame is read, a line at a time; a frame or screen larger
// than we decode is refused before anything is made for it. Throws SwfError.
void decodeGif(std::span<const uint8_t> gif, std::optional<PngRows>& rows,
               const ImageContext& context);

// Where decoded rows are handed, top to bottom, as they come.
class RowsOut {
public:
    virtual ~RowsOut() = default;
    // Before the first row: the picture's size and the rows' channels.
    virtual void start(uint32_t width, uint32_t height, int channels) = 0;
    virtual void add(const uint8_t* row) = 0;
};

// Decodes GIF data as decodeGif does, a screen row at a time into `out`,
// holding one row and one line of the frame, when its first frame is not
// interlaced; returns false, having handed on nothing, when it is. Throws
// SwfError, possibly after some rows were handed on.
bool decodeGifRows(std::span<const uint8_t> gif, RowsOut& out, const Limits& limits);

// The size of the first frame GIF data holds, from its image descriptor;
// zero when it cannot be found. Cheap: nothing is decoded.
struct GifFrameSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
GifFrameSize firstGifFrameSize(std::span<const uint8_t> gif);

} // namespace swf
