#pragma once

#include <cstdint>

namespace swf {

class PngRows;

struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size a picture of `width` x `height` takes when it is made to fit within
// `box` x `box`: its aspect kept (rounded to the nearest pixel, at least one),
// never enlarged.
PixelSize fitWithin(uint32_t width, uint32_t height, uint32_t box);

// Scales `source` down to the size of `target` (no larger on either side, the
// same channels) by area averaging: each target pixel is the mean of the
// source area it covers, every source pixel weighted by the exact part of it
// that lies inside. With alpha, colours are averaged weighted by their alpha,
// so that transparent pixels lend no colour to their neighbours. Works a
// source row at a time; beside the two pictures it holds two target rows.
// Throws SwfError when the sizes do not allow it.
void scaleDown(const PngRows& source, PngRows& target);

} // namespace swf
