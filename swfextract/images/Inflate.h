#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace swf {

enum class InflateEnd {
    Complete,  // the stream ended, or `limit` bytes were produced
    Truncated, // the input ran out before the stream's end
    Damaged,   // the stream is not valid zlib data
};

// Inflates zlib data a piece at a time, into memory the caller hands over.
class Inflater {
public:
    explicit Inflater(std::span<const uint8_t> input);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Fills `out` with the next bytes of the stream. Returns how many came:
    // fewer than out.size() only once the stream has ended (see end()).
    size_t fill(std::span<uint8_t> out);
    // Complete once the stream ended, Truncated when the input ran out before
    // its end, Damaged when it is not valid zlib data; Complete too while it
    // has not ended.
    InflateEnd end() const { return end_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    size_t inputLeft_;
    bool ended_ = false;
    InflateEnd end_ = InflateEnd::Complete;
};

// Inflates zlib data embedded in a tag, producing at most `limit` bytes. The
// output grows with the data actually produced, not with `limit`.
std::vector<uint8_t> inflateBounded(std::span<const uint8_t> input, size_t limit, InflateEnd& end);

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
