#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "KeptBuffer.h"
#include "Picture.h"

namespace swf {

class ImageContext;

// Deflate levels of the PNG writer: 0 stores, 1 is the fastest, 12 the smallest.
constexpr int kMinPngLevel = 0;
constexpr int kMaxPngLevel = 12;

// The two deflate coders: the SIMD one, several times faster than any level
// of the other at a few per cent more bytes, with its levels 0 to 3; and the
// thorough one behind the levels users choose, 0 to 12.
enum class PngCoder { Fast, Thorough };
struct PngLevel {
    PngLevel(int thoroughLevel) : coder(PngCoder::Thorough), level(thoroughLevel) {} // NOLINT
    constexpr PngLevel(PngCoder c, int l) : coder(c), level(l) {}
    PngCoder coder;
    int level;
};
constexpr int kMaxFastPngLevel = 3;

// What a picture's pixels came from, which sets the level it is written at
// unless one is given. Only coders that give the same bytes for the same
// picture in every process are used. The fast coder's levels 1 and 2 share a
// match finder whose choices, for the same bytes and the same call, differ now
// and then from one process to the next (the address layout the kernel picks
// plays a part: never under a fixed layout, never within one process); its
// levels 0 and 3 do not. Photos decoded from JPEG data go to its level 3,
// which costs about what its level 1 does at the size of its level 2. On drawn
// art its level 3 is four times slower than its level 2 and larger than the
// thorough coder's level 2, which is faster there and deterministic: drawn art
// goes to that.
enum class PngSource { Drawn, Photo };
constexpr PngLevel kDrawnPngLevel{PngCoder::Thorough, 2};
constexpr PngLevel kPhotoPngLevel{PngCoder::Fast, 3};

// The level for a picture from `source` in a run: the one chosen for the run
// (on the command line), or else the source's own.
PngLevel pngLevelFor(const ImageContext& context, PngSource source);

// How rows are filtered before deflate. `Chosen` picks a filter per row by a
// cheap estimate; the others apply one filter to every row.
enum class PngFilter { Chosen, None, Sub, Up, Average, Paeth };

// A picture's rows laid out as the PNG writer reads them: each row is one
// filter byte followed by the row's samples (8 bits, RGB or RGBA, straight
// alpha). Decoders write their pixels straight into row(y). The memory is the
// thread's own, reused from one picture to the next and not cleared: every
// row must be written in full before encoding.
class PngRows {
public:
    // Throws SwfError unless the size is one we decode; the rows and the file
    // made of them keep to the run's limits. `context` must outlive the rows.
    PngRows(uint32_t width, uint32_t height, int channels, const ImageContext& context);
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    int channels() const { return channels_; }
    size_t rowBytes() const { return rowBytes_; }
    uint8_t* row(uint32_t y) { return data_ + size_t(y) * (rowBytes_ + 1) + 1; }
    const uint8_t* row(uint32_t y) const { return data_ + size_t(y) * (rowBytes_ + 1) + 1; }

private:
    friend Picture encodePng(PngRows&, PngLevel, PngFilter);
    uint32_t width_;
    uint32_t height_;
    int channels_;
    size_t rowBytes_;
    const ImageContext& context_;
    KeptBuffer buffer_;
    uint8_t* data_;
};

// Encodes the rows as a PNG file at `level`. The rows are filtered in place,
// so their samples are spent afterwards. Up, the default filter, gives the
// smallest files at the fast levels for photos and drawn art alike, and costs
// least. The file is borrowed from the thread's kept memory when it fits
// there (see Picture). Throws SwfError.
Picture encodePng(PngRows& rows, PngLevel level, PngFilter filter = PngFilter::Up);

} // namespace swf
