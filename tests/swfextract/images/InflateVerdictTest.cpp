// Streams at the edge of what a zlib inflater reads: the tool's one inflater
// gives each the same verdict, whichever way its data is read.
#include "Inflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pictavon::test {
namespace {

using Bytes = std::vector<uint8_t>;
using swf::AlphaPlane;
using swf::InflateEnd;

struct EdgeStream {
    const char* name;
    Bytes stream;
    InflateEnd end;
    Bytes data; // what comes out when the stream is whole
};

const EdgeStream kEdgeStreams[] = {
    // A one-codeword literal code, then the code left unused: refused.
    {"a one-codeword code left unused",
     {0x78, 0x9c, 0x0d, 0xc0, 0x81, 0x00, 0x00, 0x00, 0x00, 0x80, 0x20, 0x7f, 0xea, 0x3e, 0x0f,
      0x09, 0xfa, 0x03, 0xfd},
     InflateEnd::Damaged,
     {}},
    // An incomplete distance code whose missing codes never occur; the
    // Adler-32 of the data holds, so the data is read.
    {"an incomplete distance code, never used past its end",
     {0x78, 0x01, 0x05, 0xc1, 0x01, 0x01, 0x00, 0x00, 0x00, 0x82, 0x20, 0xb5, 0xff,
      0x9f, 0xc3, 0x2a, 0xdc, 0x96, 0xa0, 0x81, 0x07, 0x01, 0x4a, 0x00, 0x1b},
     InflateEnd::Complete,
     {2, 2, 2, 2, 0, 1, 3, 3, 3, 2, 1, 0, 0, 1, 1, 2, 0, 0, 1}},
    // A dynamic block whose code-length code has no codes at all, cut short
    // after it: damaged, since nothing that follows could be decoded.
    {"a code-length code without codes, cut short",
     {0x28, 0xcf, 0x25, 0x00, 0x00, 0x00, 0x01, 0x00, 0x41},
     InflateEnd::Damaged,
     {}},
    // A header that declares a window past 32 KiB, then an empty block and
    // half a checksum: read as far as it goes.
    {"a header declaring a window past 32 KiB",
     {0xd8, 0xc2, 0x03, 0x00, 0x00},
     InflateEnd::Truncated,
     {}},
};

TEST(InflateVerdict, EveryWayOfReadingAStreamGivesItTheSameVerdict) {
    for (const EdgeStream& c : kEdgeStreams) {
        SCOPED_TRACE(c.name);
        InflateEnd bounded{};
        const Bytes whole = swf::inflateBounded(c.stream, 1 << 20, bounded);
        EXPECT_EQ(bounded, c.end);
        if (c.end == InflateEnd::Complete) {
            EXPECT_EQ(whole, c.data);
        }

        // Three bytes at a time, as a strip decoder asks for them.
        swf::Inflater inflater(c.stream);
        Bytes pieces;
        uint8_t piece[3];
        while (size_t n = inflater.fill(piece)) {
            pieces.insert(pieces.end(), piece, piece + n);
            if (n < sizeof piece) {
                break;
            }
        }
        EXPECT_EQ(inflater.end(), c.end);
        if (c.end == InflateEnd::Complete) {
            EXPECT_EQ(pieces, c.data);
        }

        // As an alpha plane: the listing's question and the picture's answer alike.
        const bool translucent =
            std::any_of(c.data.begin(), c.data.end(), [](uint8_t a) { return a != 0xff; });
        const AlphaPlane want = c.end == InflateEnd::Damaged ? AlphaPlane::Damaged
                                : translucent                ? AlphaPlane::Translucent
                                : c.data.empty()             ? AlphaPlane::Empty
                                                             : AlphaPlane::Opaque;
        EXPECT_EQ(swf::classifyAlphaPlane(c.stream, 64), want);
        Bytes kept(64);
        size_t got = 0;
        EXPECT_EQ(swf::inflateAlphaPlane(c.stream, kept, got), want);
    }
}

} // namespace
} // namespace pictavon::test
