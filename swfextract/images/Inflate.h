#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace swf {

enum class InflateEnd {
    Complete,  // the stream ended, or `limit` bytes were produced
    Truncated, // the input ran out before the stream's end
    Damaged,   // the stream is not valid zlib data
};

// Inflates zlib data embedded in a tag, producing at most `limit` bytes. The
// output grows with the data actually produced, not with `limit`.
std::vector<uint8_t> inflateBounded(std::span<const uint8_t> input, size_t limit, InflateEnd& end);

// The same, written straight into `out` (at most out.size() bytes). Returns
// the number of bytes produced.
size_t inflateInto(std::span<const uint8_t> input, std::span<uint8_t> out, InflateEnd& end);

// What an alpha plane holds, found with as little inflating as possible.
enum class AlphaPlane { Empty, Opaque, Translucent, Damaged };
AlphaPlane classifyAlphaPlane(std::span<const uint8_t> compressed);

// Inflates an alpha plane once for both questions: what it holds, exactly as
// classifyAlphaPlane answers, and its first kept.size() bytes, stored in
// `kept`; `got` tells how many (fewer when the stream ends or breaks before).
// Stops as soon as both are known.
AlphaPlane inflateAlphaPlane(std::span<const uint8_t> compressed, std::span<uint8_t> kept,
                             size_t& got);

} // namespace swf
