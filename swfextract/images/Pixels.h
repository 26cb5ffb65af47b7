#pragma once

#include "Picture.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace swf {

// Decoded pixels, 8 bits per sample, rows packed without padding.
struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0; // 3: RGB, 4: RGBA (straight, not premultiplied)
    std::vector<uint8_t> samples;
};

// Largest picture we decode, in pixels.
constexpr uint64_t kMaxPixels = uint64_t(1) << 27;

// Throws SwfError unless 0 < width x height <= kMaxPixels.
void checkDimensions(uint64_t width, uint64_t height);

class PngRows;

// Undoes premultiplied alpha in RGBA samples: each colour sample is clamped to
// its alpha, then divided by it (rounded to nearest); fully transparent pixels
// become black.
void unpremultiply(std::span<uint8_t> rgba);

// What unpremultiply makes of a colour sample `value` with alpha `alpha`, at
// [alpha * 256 + value].
const uint8_t* unpremultiplyTable();

// Decodes JPEG data (as rebuilt by rebuildJpeg) into `rows`, made here at the
// picture's size: RGB for `channels` 3, RGBA with opaque alpha for 4. Throws SwfError.
void decodeJpeg(std::span<const uint8_t> jpeg, int channels, std::optional<PngRows>& rows);

// Decodes GIF data (the first frame on its logical screen) to RGBA. Throws SwfError.
Pixels decodeGif(std::span<const uint8_t> gif);

// Encodes pixels as PNG at the level for drawn art. Throws SwfError.
Picture encodePng(const Pixels& pixels);

} // namespace swf
