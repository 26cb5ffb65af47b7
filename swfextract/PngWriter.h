#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace swf {

// Deflate levels of the PNG writer: 0 stores, 1 is the fastest, 12 the smallest.
constexpr int kMinPngLevel = 0;
constexpr int kMaxPngLevel = 12;
// The level the tool writes at unless told otherwise: near the speed of the
// pixels, at a size close to the slower levels for the pictures SWF files hold.
constexpr int kDefaultPngLevel = 2;

// The level encodePng uses when given none. The command line sets it once,
// before any picture is made.
void setDefaultPngLevel(int level);
int defaultPngLevel();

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
    // Throws SwfError unless the size is one we decode.
    PngRows(uint32_t width, uint32_t height, int channels);
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    int channels() const { return channels_; }
    size_t rowBytes() const { return rowBytes_; }
    uint8_t* row(uint32_t y) { return data_ + size_t(y) * (rowBytes_ + 1) + 1; }
    const uint8_t* row(uint32_t y) const { return data_ + size_t(y) * (rowBytes_ + 1) + 1; }

private:
    friend std::vector<uint8_t> encodePng(PngRows&, int, PngFilter);
    uint32_t width_;
    uint32_t height_;
    int channels_;
    size_t rowBytes_;
    uint8_t* data_ = nullptr;
    std::unique_ptr<uint8_t[]> own_; // when the thread's buffer is taken or too small to keep
};

// Encodes the rows as a PNG file. The rows are filtered in place, so their
// samples are spent afterwards. `level` -1 means defaultPngLevel(). Throws SwfError.
std::vector<uint8_t> encodePng(PngRows& rows, int level = -1, PngFilter filter = PngFilter::Chosen);

} // namespace swf
