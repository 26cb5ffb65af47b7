#include "Inflate.h"

#include <algorithm>
#include <zlib.h>

namespace swf {

namespace {

constexpr size_t kStep = 64 * 1024;

// Runs inflate over `input` until `limit` bytes came out: `window(produced)`
// gives the memory the next bytes go to, and `taken(data, n)` is told of each
// piece that came out; it returns false to stop early. Returns how the stream
// ended.
template <typename Window, typename Taken>
InflateEnd runInflate(std::span<const uint8_t> input, size_t limit, Window window, Taken taken) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return InflateEnd::Damaged;
    }
    stream.next_in = const_cast<Bytef*>(input.data());
    size_t produced = 0;
    size_t inputLeft = input.size();
    InflateEnd end = InflateEnd::Truncated;
    while (produced < limit) {
        const std::span<uint8_t> room = window(produced);
        const uInt feed = uInt(std::min<size_t>(inputLeft, 1u << 30));
        stream.avail_in = feed;
        stream.next_out = room.data();
        stream.avail_out = uInt(std::min({room.size(), limit - produced, size_t(1) << 30}));
        const uInt offered = stream.avail_out;
        const int rc = inflate(&stream, Z_NO_FLUSH);
        inputLeft -= feed - stream.avail_in;
        const size_t got = offered - stream.avail_out;
        produced += got;
        if (got > 0 && !taken(room.data(), got)) {
            end = InflateEnd::Complete;
            break;
        }
        if (rc == Z_STREAM_END) {
            end = InflateEnd::Complete;
            break;
        }
        if (rc == Z_BUF_ERROR && inputLeft == 0) {
            end = InflateEnd::Truncated;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            end = InflateEnd::Damaged;
            break;
        }
    }
    if (produced >= limit) {
        end = InflateEnd::Complete;
    }
    inflateEnd(&stream);
    return end;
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

std::vector<uint8_t> inflateBounded(std::span<const uint8_t> input, size_t limit, InflateEnd& end) {
    std::vector<uint8_t> out;
    out.reserve(std::min(limit, std::max<size_t>(kStep, input.size() * 4)));
    end = inflateChunks(input, limit, [&](const uint8_t* data, size_t n) {
        out.insert(out.end(), data, data + n);
        return true;
    });
    return out;
}

size_t inflateInto(std::span<const uint8_t> input, std::span<uint8_t> out, InflateEnd& end) {
    size_t produced = 0;
    end = runInflate(
        input, out.size(), [&](size_t done) { return out.subspan(done); },
        [&](const uint8_t*, size_t n) {
            produced += n;
            return true;
        });
    return produced;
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
