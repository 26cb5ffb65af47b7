#include "Inflate.h"

#include <algorithm>
#include <libdeflate.h>
#include <zlib.h>

namespace swf {

namespace {

constexpr size_t kStep = 64 * 1024;

// Runs inflate over `input`, handing each produced chunk to `sink` until it
// returns false. Returns how the stream ended.
template <typename Sink>
InflateEnd inflateChunks(std::span<const uint8_t> input, size_t limit, Sink sink) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return InflateEnd::Damaged;
    }
    stream.next_in = const_cast<Bytef*>(input.data());
    uint8_t chunk[kStep];
    size_t produced = 0;
    size_t inputLeft = input.size();
    InflateEnd end = InflateEnd::Truncated;
    while (produced < limit) {
        const uInt feed = uInt(std::min<size_t>(inputLeft, 1u << 30));
        stream.avail_in = feed;
        stream.next_out = chunk;
        stream.avail_out = uInt(std::min(kStep, limit - produced));
        const int rc = inflate(&stream, Z_NO_FLUSH);
        inputLeft -= feed - stream.avail_in;
        const size_t got = size_t(stream.next_out - chunk);
        produced += got;
        if (got > 0 && !sink(chunk, got)) {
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
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        end = InflateEnd::Damaged;
        return 0;
    }
    stream.next_in = const_cast<Bytef*>(input.data());
    size_t inputLeft = input.size();
    size_t produced = 0;
    end = InflateEnd::Truncated;
    while (produced < out.size()) {
        const uInt feed = uInt(std::min<size_t>(inputLeft, 1u << 30));
        stream.avail_in = feed;
        stream.next_out = out.data() + produced;
        stream.avail_out = uInt(std::min<size_t>(out.size() - produced, 1u << 30));
        const uInt room = stream.avail_out;
        const int rc = inflate(&stream, Z_NO_FLUSH);
        inputLeft -= feed - stream.avail_in;
        produced += room - stream.avail_out;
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
    if (produced >= out.size()) {
        end = InflateEnd::Complete;
    }
    inflateEnd(&stream);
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

AlphaPlane inflateAlphaPlane(std::span<const uint8_t> compressed, size_t keep,
                             std::vector<uint8_t>& kept) {
    kept.clear();
    if (compressed.empty()) {
        return AlphaPlane::Empty;
    }
    kept.reserve(keep);
    bool any = false;
    bool translucent = false;
    const InflateEnd end = inflateChunks(compressed, SIZE_MAX, [&](const uint8_t* data, size_t n) {
        any = true;
        kept.insert(kept.end(), data, data + std::min(n, keep - kept.size()));
        if (!translucent) {
            translucent = std::any_of(data, data + n, [](uint8_t a) { return a != 0xff; });
        }
        return !(translucent && kept.size() == keep);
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
