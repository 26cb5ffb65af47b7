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
    // One stream whose data lies in `pieces`, in order (as in PNG's IDAT chunks).
    explicit Inflater(std::vector<std::span<const uint8_t>> pieces);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Fills `out` with the next bytes of the stream. Returns how many came:
    // fewer than out.size() only once the stream has ended (see end()). Every
    // byte decoded before damage is handed out, however far ahead of the
    // bytes asked for the damage was found.
    size_t fill(std::span<uint8_t> out);
    // Reads the rest of the stream to its end without keeping it, so that its
    // end and checksum are checked; returns end(). Time is bounded by the
    // input (deflate expands at most about a thousandfold), memory by a fixed piece.
    InflateEnd finish();
    // Complete once the stream ended, Truncated when the input ran out before
    // its end, Damaged when it is not valid zlib data; Complete too while it
    // has not ended.
    InflateEnd end() const { return end_; }
    // Whether the damage is the stream's checksum failing: all else was valid.
    bool checksumFailed() const { return checksumFailed_; }

private:
    size_t handOutDecodedAhead(std::span<uint8_t> out);

    struct State;
    std::unique_ptr<State> state_;
    std::vector<std::span<const uint8_t>> pieces_;
    size_t nextPiece_ = 0;
    size_t inputLeft_ = 0; // of the piece being read
    bool ended_ = false;
    bool checksumFailed_ = false;
    InflateEnd end_ = InflateEnd::Complete;
    std::span<const uint8_t> decodedAhead_; // decoded before damage, not yet handed out
};

// Inflates zlib data embedded in a tag, producing at most `limit` bytes. The
// output grows with the data actually produced, not with `limit`.
std::vector<uint8_t> inflateBounded(std::span<const uint8_t> input, size_t limit, InflateEnd& end);

// What the alpha plane of a picture of `pixels` pixels holds, found with as
// little inflating as possible: translucent when one of its first `pixels`
// samples is, damaged when the stream breaks before the byte after them. At
// most pixels + 1 bytes are inflated: samples past the picture are not the
// picture's, and the one after its last tells whether the plane ends there,
// so that the end and checksum of a plane of the picture's size are checked.
enum class AlphaPlane { Empty, Opaque, Translucent, Damaged };
AlphaPlane classifyAlphaPlane(std::span<const uint8_t> compressed, uint64_t pixels);

// Inflates an alpha plane once for both questions: what it holds, exactly as
// classifyAlphaPlane answers for a picture of kept.size() pixels, and its
// first kept.size() bytes, stored in `kept`; `got` tells how many (fewer when
// the stream ends or breaks before). Stops as soon as both are known.
AlphaPlane inflateAlphaPlane(std::span<const uint8_t> compressed, std::span<uint8_t> kept,
                             size_t& got);

} // namespace swf
