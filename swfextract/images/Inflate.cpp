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

Inflater::Inflater(std::span<const uint8_t> input) : state_(new State), inputLeft_(input.size()) {
    isal_inflate_init(&state_->stream);
    state_->stream.crc_flag = ISAL_ZLIB; // the zlib header and the Adler-32 checked
    state_->stream.next_in = const_cast<uint8_t*>(input.data());
}

Inflater::~Inflater() = default;

size_t Inflater::fill(std::span<uint8_t> out) {
    inflate_state& stream = state_->stream;
    size_t done = 0;
    while (done < out.size() && !ended_) {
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
        } else if (stream.block_state == ISAL_BLOCK_FINISH) {
            ended_ = true;
            end_ = InflateEnd::Complete;
        } else if (inputLeft_ == 0 && stream.avail_out > 0) {
            ended_ = true;
            end_ = InflateEnd::Truncated;
        } else if (got == 0 && used == 0) {
            ended_ = true;
            end_ = InflateEnd::Damaged;
        }
    }
    return done;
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

AlphaPlane classifyAlphaPlane(std::span<const uint8_t> compressed) {
    if (compressed.empty()) {
        return AlphaPlane::Empty;
    }
    bool any = false;
    bool translucent = false;
    const InflateEnd end = inflateChunks(compressed, SIZE_MAX, [&](const uint8_t* data, size_t n) {
        any = true;
        translucent = std::any_of(data, data + n, [](uint8_t a) { return a != 0xff; });
        return !translucent;
    });
    if (translucent) {
        return AlphaPlane::Translucent;
    }
    if (end == InflateEnd::Damaged) {
        return AlphaPlane::Damaged;
    }
    return any ? AlphaPlane::Opaque : AlphaPlane::Empty;
}

AlphaPlane inflateAlphaPlane(std::span<const uint8_t> compressed, std::span<uint8_t> kept,
                             size_t& got) {
    got = 0;
    if (compressed.empty()) {
        return AlphaPlane::Empty;
    }
    const auto isTranslucent = [](uint8_t a) { return a != 0xff; };
    bool any = false;
    bool translucent = false;
    const InflateEnd end = inflateChunks(compressed, SIZE_MAX, [&](const uint8_t* data, size_t n) {
        any = true;
        const size_t take = std::min(n, kept.size() - got);
        std::copy(data, data + take, kept.begin() + ptrdiff_t(got));
        got += take;
        if (!translucent) {
            translucent = std::any_of(data, data + n, isTranslucent);
        }
        return !(translucent && got == kept.size());
    });
    if (translucent) {
        return AlphaPlane::Translucent;
    }
    if (end == InflateEnd::Damaged) {
        return AlphaPlane::Damaged;
    }
    return any ? AlphaPlane::Opaque : AlphaPlane::Empty;
}

} // namespace swf
