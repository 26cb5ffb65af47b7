#pragma once

#include <cstdint>
#include <vector>

namespace swf {

class PngRows;

// Where one source pixel (or row) goes along one axis: to `first`, with
// `weight`, and the rest of it, `spill`, to the next target pixel.
struct Share {
    uint32_t first = 0;
    float weight = 0;
    float spill = 0;
};

struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size a picture of `width` x `height` takes when it is made to fit within
// `box` x `box`: its aspect kept (rounded to the nearest pixel, at least one),
// never enlarged.
PixelSize fitWithin(uint32_t width, uint32_t height, uint32_t box);

// Scales rows down to the size of `target` as they come, top to bottom, as
// scaleDown does; beside the target it holds three of its rows.
class RowScaler {
public:
    // Throws SwfError when the sizes do not allow it.
    RowScaler(uint32_t sourceWidth, uint32_t sourceHeight, int channels, PngRows& target);
    // The next source row.
    void add(const uint8_t* row);

private:
    PngRows& target_;
    uint32_t sourceHeight_;
    int channels_;
    bool same_;
    std::vector<Share> across_;
    std::vector<Share> down_;
    std::vector<float> line_;
    std::vector<double> current_;
    std::vector<double> next_;
    uint32_t y_ = 0;   // the source row that comes next
    uint32_t row_ = 0; // the target row `current_` sums up
};

// Scales `source` down to the size of `target` (no larger on either side, the
// same channels) by area averaging: each target pixel is the mean of the
// source area it covers, every source pixel weighted by the exact part of it
// that lies inside. With alpha, colours are averaged weighted by their alpha,
// so that transparent pixels lend no colour to their neighbours. Works a
// source row at a time; beside the two pictures it holds two target rows.
// Throws SwfError when the sizes do not allow it.
void scaleDown(const PngRows& source, PngRows& target);

} // namespace swf
