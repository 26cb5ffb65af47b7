#include "Inflate.h"

#include <algorithm>
#include <isa-l/igzip_lib.h>

namespace swf {

namespace {

constexpr size_t kStep = 64 * 1024;

// Runs inflate over `input` until `limit` bytes came out: `window(produced)`
// gives the memory the next bytes go to, and `taken(data, n)` is told of each
// piece that came out; it returns false to stop early. Returns how the stream
// ended.
template <typename Window, typename Taken>
InflateEnd runInflate(std::span<const uint8_t> input, size_t limit, Window window, Taken taken) {
    Inflater inflater(input);
    size_t produced = 0;
    while (produced < limit) {
        const std::span<uint8_t> room = window(produced);
        const size_t got = inflater.fill(room.first(std::min(room.size(), limit - produced)));
        produced += got;
        if (got > 0 && !taken(room.data(), got)) {
            return InflateEnd::Complete;
        }
        if (got < room.size() && produced < limit) {
            return inflater.end();
        }
    }
    return InflateEnd::Complete;
}

// Runs inflate over `input`, handing each produced chunk to `sink` until it
// returns false. Returns how the stream ended.
template <typename Sink>
InflateEnd inflateChunks(std::span<const uint8_t> input, size_t limit, Sink sink) {
    uint8_t chunk[kStep];
    return runInflate(
        input, limit, [&](size_t) { return std::span<uint8_t>(chunk, kStep); }, sink);
}

} // namespace

struct Inflater::State {
    inflate_state stream; // set up by isal_inflate_init: its large buffers need no clearing
};

Inflater::Inflater(std::span<const uint8_t> input)
    : Inflater(std::vector<std::span<const uint8_t>>{input}) {}

Inflater::Inflater(std::vector<std::span<const uint8_t>> pieces)
    : state_(new State), pieces_(std::move(pieces)) {
    isal_inflate_init(&state_->stream);
    state_->stream.crc_flag = ISAL_ZLIB; // the zlib header and the Adler-32 checked
}

Inflater::~Inflater() = default;

size_t Inflater::handOutDecodedAhead(std::span<uint8_t> out) {
    const size_t n = std::min(out.size(), decodedAhead_.size());
    std::copy_n(decodedAhead_.begin(), n, out.begin());
    decodedAhead_ = decodedAhead_.subspan(n);
    return n;
}

size_t Inflater::fill(std::span<uint8_t> out) {
    inflate_state& stream = state_->stream;
    size_t done = handOutDecodedAhead(out);
    while (done < out.size() && !ended_) {
        while (inputLeft_ == 0 && nextPiece_ < pieces_.size()) {
            const std::span<const uint8_t> piece = pieces_[nextPiece_++];
            stream.next_in = const_cast<uint8_t*>(piece.data());
            inputLeft_ = piece.size();
        }
        const uint32_t feed = uint32_t(std::min<size_t>(inputLeft_, 1u << 30));
        stream.avail_in = feed;
        stream.next_out = out.data() + done;
        stream.avail_out = uint32_t(std::min<size_t>(out.size() - done, 1u << 30));
        const uint32_t offered = stream.avail_out;
        const int rc = isal_inflate(&stream);
        const size_t used = feed - stream.avail_in;
        inputLeft_ -= used;
        const size_t got = offered - stream.avail_out;
        done += got;
        if (rc != ISAL_DECOMP_OK) { // a broken stream, or one that needs a preset dictionary
            ended_ = true;
            end_ = InflateEnd::Damaged;
            checksumFailed_ = rc == ISAL_INCORRECT_CHECKSUM;
            // The inflater decodes ahead into its own buffer; what it decoded
            // there before the damage is still the stream's, and is handed out.
            const auto valid = size_t(std::max(stream.tmp_out_valid, 0));
            const auto processed = size_t(std::max(stream.tmp_out_processed, 0));
            if (processed < valid && valid <= sizeof stream.tmp_out_buffer) {
                decodedAhead_ = {stream.tmp_out_buffer + processed, valid - processed};
            }
            done += handOutDecodedAhead(out.subspan(done));
        } else if (stream.block_state == ISAL_BLOCK_FINISH) {
            ended_ = true;
            end_ = InflateEnd::Complete;
        } else if (inputLeft_ == 0 && nextPiece_ == pieces_.size() && stream.avail_out > 0) {
            ended_ = true;
            end_ = InflateEnd::Truncated;
        } else if (got == 0 && used == 0 && inputLeft_ > 0) {
            ended_ = true;
            end_ = InflateEnd::Damaged;
        }
    }
    return done;
}

InflateEnd Inflater::finish() {
    uint8_t piece[kStep];
    while (fill(piece) == sizeof piece) {
    }
    return end_;
}

std::vector<uint8_t> inflateBounded(std::span<const uint8_t> input, size_t limit, InflateEnd& end) {
    std::vector<uint8_t> out;
    out.reserve(std::min(limit, std::max<size_t>(kStep, input.size() * 4)));
    end = inflateChunks(input, limit, [&](const uint8_t* data, size_t n) {
        out.insert(out.end(), data, data + n);
        return true;
    });
    return out;
}

namespace {

// Inflates at most pixels + 1 bytes of an alpha plane, handing each piece of
// the picture's own samples to `take` until it returns false; answers as
// classifyAlphaPlane does.
template <typename Take>
AlphaPlane readAlphaPlane(std::span<const uint8_t> compressed, uint64_t pixels, Take take) {
    if (compressed.empty()) {
        return AlphaPlane::Empty;
    }
    const size_t samples = size_t(std::min<uint64_t>(pixels, SIZE_MAX - 1));
    size_t seen = 0;
    bool any = false;
    bool translucent = false;
    const InflateEnd end =
        inflateChunks(compressed, samples + 1, [&](const uint8_t* data, size_t n) {
            any = true;
            const size_t own = std::min(n, samples - seen); // the byte after them is no sample
            if (!translucent) {
                translucent = std::any_of(data, data + own, [](uint8_t a) { return a != 0xff; });
            }
            const bool more = take(data, own, translucent);
            seen += own;
            return more;
        });
    if (translucent) {
        return AlphaPlane::Translucent;
    }
    if (end == InflateEnd::Damaged) {
        return AlphaPlane::Damaged;
    }
    return any ? AlphaPlane::Opaque : AlphaPlane::Empty;
}

} // namespace

AlphaPlane classifyAlphaPlane(std::span<const uint8_t> compressed, uint64_t pixels) {
    return readAlphaPlane(compressed, pixels,
                          [](const uint8_t*, size_t, bool translucent) { return !translucent; });
}

AlphaPlane inflateAlphaPlane(std::span<const uint8_t> compressed, std::span<uint8_t> kept,
                             size_t& got) {
    got = 0;
    return readAlphaPlane(compressed, kept.size(),
                          [&](const uint8_t* data, size_t n, bool translucent) {
                              std::copy(data, data + n, kept.begin() + ptrdiff_t(got));
                              got += n;
                              return !(translucent && got == kept.size());
                          });
}

} // namespace swf
