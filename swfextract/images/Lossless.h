#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace swf {

class ImageContext;

// Inflated pixel data is converted a strip of rows at a time, so that the
// whole inflated picture is never held beside its rows.
constexpr size_t kStripBytes = size_t(512) << 10;

// Where converted rows go: the memory for a strip of them, rows `stride`
// bytes apart, and word when the strip is done.
class StripOut {
public:
    virtual ~StripOut() = default;
    virtual void start(uint32_t width, uint32_t height, int channels) = 0;
    virtual uint8_t* strip(uint32_t first, uint32_t count, size_t& stride) = 0;
    virtual void stripDone(uint32_t /*first*/, uint32_t /*count*/) {}
};

// Inflates the pixels of a DefineBitsLossless or DefineBitsLossless2 tag and
// converts them, a strip at a time, into `out`: RGB, or RGBA with straight
// alpha (the premultiplied colour undone) for DefineBitsLossless2. Returns
// what is wrong with the compressed data past the pixels (cut short, broken
// or failing its checksum), empty when nothing is. Throws SwfError when the
// pixels themselves cannot be decoded.
std::string decodeLossless(uint16_t code, std::span<const uint8_t> body, StripOut& out,
                           const ImageContext& context);

} // namespace swf
