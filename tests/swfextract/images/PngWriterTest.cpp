// The PNG writer and the decoding steps under it: whatever filter and level,
// the file decodes to the pixels it was given; the alpha steps answer as the
// plain formulas do.
#include "PngWriter.h"
#include "ImageContext.h"
#include "Inflate.h"
#include "Pixels.h"
#include "PngSamples.h"
#include "SwfError.h"
#include "SwfFixture.h"

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <zlib.h>

namespace pictavon::test {
namespace {

struct Size {
    uint32_t width;
    uint32_t height;
};

// Pictures no filter predicts well (noise) and ones they all do (steps and runs).
Bytes samples(Size size, int channels, bool noise, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(size_t(size.width) * size.height * size_t(channels));
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = noise ? uint8_t(random()) : uint8_t((i / size_t(channels) / 7) * 13 + i % 3);
    }
    return out;
}

QImage expected(Size size, int channels, const Bytes& data) {
    QImage image(int(size.width), int(size.height), QImage::Format_RGBA8888);
    for (uint32_t y = 0; y < size.height; ++y) {
        uchar* row = image.scanLine(int(y));
        for (uint32_t x = 0; x < size.width; ++x) {
            const uint8_t* p = &data[(size_t(y) * size.width + x) * size_t(channels)];
            row[x * 4] = p[0];
            row[x * 4 + 1] = p[1];
            row[x * 4 + 2] = p[2];
            row[x * 4 + 3] = channels == 4 ? p[3] : 255;
        }
    }
    return image;
}

// Both coders, each at its ends and its defaults.
const swf::PngLevel kLevels[] = {
    {swf::PngCoder::Fast, 0},     {swf::PngCoder::Fast, 1},     {swf::PngCoder::Fast, 2},
    {swf::PngCoder::Fast, 3},     {swf::PngCoder::Thorough, 0}, {swf::PngCoder::Thorough, 1},
    {swf::PngCoder::Thorough, 2}, {swf::PngCoder::Thorough, 6}, {swf::PngCoder::Thorough, 12}};

TEST(PngWriter, EveryFilterAndLevelGivesTheSamePixels) {
    using swf::PngFilter;
    const Size sizes[] = {{1, 1}, {1, 9}, {13, 1}, {37, 23}, {300, 40}};
    const PngFilter filters[] = {PngFilter::Chosen, PngFilter::None,    PngFilter::Sub,
                                 PngFilter::Up,     PngFilter::Average, PngFilter::Paeth};
    uint32_t seed = 1;
    const swf::ImageContext context(swf::Limits{}, std::nullopt);
    for (const int channels : {3, 4}) {
        for (const Size size : sizes) {
            for (const bool noise : {true, false}) {
                const Bytes data = samples(size, channels, noise, seed++);
                const QImage want = expected(size, channels, data);
                for (const PngFilter filter : filters) {
                    for (const swf::PngLevel level : kLevels) {
                        // Rows written afresh each time: the writer spends them.
                        swf::PngRows rows(size.width, size.height, channels, context);
                        for (uint32_t y = 0; y < size.height; ++y) {
                            std::memcpy(rows.row(y), &data[size_t(y) * rows.rowBytes()],
                                        rows.rowBytes());
                        }
                        const QImage got =
                            decode(bytes(swf::encodePng(rows, level, filter).release()));
                        ASSERT_EQ(rgba(got), want)
                            << size.width << "x" << size.height << " channels " << channels
                            << " filter " << int(filter) << " coder " << int(level.coder)
                            << " level " << level.level;
                    }
                }
            }
        }
    }
}

// Rows past what the thread keeps for a file are streamed into a file of
// their own, which grows with the data.
TEST(PngWriter, APictureLargerThanTheKeptBufferIsStreamedWhole) {
    // Noise: the file grows from its first 4 MB to past the rows' size.
    const Size size{4200, 4100};
    const Bytes data = samples(size, 4, true, 77);
    const swf::ImageContext context(swf::Limits{}, std::nullopt);
    swf::PngRows rows(size.width, size.height, 4, context);
    for (uint32_t y = 0; y < size.height; ++y) {
        std::memcpy(rows.row(y), &data[size_t(y) * rows.rowBytes()], rows.rowBytes());
    }
    const QImage got = decode(bytes(swf::encodePng(rows, swf::kPhotoPngLevel).release()));
    ASSERT_EQ(rgba(got), expected(size, 4, data));
}

// The file of one row of samples at `level`, as bytes of its own.
std::vector<uint8_t> fileOf(const std::vector<uint8_t>& samples, swf::PngLevel level,
                            const swf::ImageContext& context) {
    swf::PngRows rows(uint32_t(samples.size() / 3), 1, 3, context);
    std::memcpy(rows.row(0), samples.data(), samples.size());
    return swf::encodePng(rows, level).release();
}

// The same picture gives the same file whatever came before it, on whichever
// thread, in whichever process: --dedupe and anyone who checks files by their
// hash rely on it.
TEST(PngWriter, APictureGivesTheSameFileAfterOthersOnAnyThread) {
    const swf::ImageContext context(swf::Limits{}, std::nullopt);
    for (const swf::PngLevel level : {swf::kDrawnPngLevel, swf::kPhotoPngLevel}) {
        std::vector<std::vector<uint8_t>> first;
        for (int k = 0; k < pictavon::test::kPngSampleCount; k += 7) {
            first.push_back(fileOf(pictavon::test::pngSample(k), level, context));
        }
        auto again = [&] {
            // Other pictures first, large and small, that leave the kept memory otherwise.
            (void)fileOf(samples({3000, 1}, 3, true, 5), level, context);
            size_t i = 0;
            for (int k = pictavon::test::kPngSampleCount - 1; k >= 0; --k) {
                if (k % 7 == 0) {
                    EXPECT_EQ(fileOf(pictavon::test::pngSample(k), level, context),
                              first[size_t(k / 7)])
                        << "sample " << k;
                    ++i;
                }
            }
            EXPECT_EQ(i, first.size());
        };
        again();
        std::thread other(again);
        other.join();
    }
}

TEST(PngWriter, EveryProcessWritesTheSameFiles) {
    // The match finder of the fast coder's levels 1 and 2 chose differently in
    // a few processes in a hundred for these samples; every process must agree.
    std::set<QByteArray> digests;
    for (int run = 0; run < 100; ++run) {
        const ToolRun child = runProgram(PICTAVON_PNG_BYTES_CHILD, {});
        ASSERT_EQ(child.exitCode, 0) << child.err.toStdString();
        digests.insert(child.out);
    }
    EXPECT_EQ(digests.size(), 1u);
}

TEST(PngWriter, LevelsOutsideTheRangeAreRefused) {
    const swf::ImageContext context(swf::Limits{}, std::nullopt);
    EXPECT_THROW(swf::encodePng(*std::make_unique<swf::PngRows>(2, 2, 3, context),
                                swf::PngLevel(swf::PngCoder::Fast, 4)),
                 swf::SwfError);
    for (const int level : {-1, 13}) {
        swf::PngRows rows(2, 2, 3, context);
        std::memset(rows.row(0), 0, rows.rowBytes());
        std::memset(rows.row(1), 0, rows.rowBytes());
        EXPECT_THROW(swf::encodePng(rows, level), swf::SwfError) << level;
    }
}

TEST(PngWriter, UnpremultiplyDividesEverySampleByEveryAlpha) {
    Bytes pixel(4);
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned v = 0; v < 256; ++v) {
            pixel = {uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(a)};
            swf::unpremultiply(pixel);
            const unsigned want = a == 0 ? 0 : (std::min(v, a) * 255 + a / 2) / a;
            ASSERT_EQ(pixel[0], want) << "alpha " << a << " sample " << v;
            ASSERT_EQ(pixel[3], a);
        }
    }
}

// A zlib stream of stored blocks, so that a test places damage where it wants.
Bytes storedStream(const std::vector<Bytes>& blocks, bool breakLast, bool finish = true) {
    Bytes out = {0x78, 0x01};
    uLong adler = adler32(0, nullptr, 0);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Bytes& b = blocks[i];
        const bool last = i + 1 == blocks.size();
        const auto length = uint16_t(b.size());
        const auto complement = uint16_t(breakLast && last ? length : ~length);
        out.push_back(last && finish ? 1 : 0);
        out.insert(out.end(), {uint8_t(length), uint8_t(length >> 8), uint8_t(complement),
                               uint8_t(complement >> 8)});
        out.insert(out.end(), b.begin(), b.end());
        adler = adler32(adler, b.data(), uInt(b.size()));
    }
    if (finish && !breakLast) {
        out.insert(out.end(), {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8),
                               uint8_t(adler)});
    }
    return out;
}

Bytes run(size_t n, uint8_t value) {
    return Bytes(n, value);
}

TEST(PngWriter, AnAlphaPlaneInflatedOnceAnswersAsClassifyingAndInflatingDid) {
    using swf::AlphaPlane;
    constexpr size_t keep = 100;
    Bytes early = run(100, 0xff);
    early[5] = 0x40;
    const struct {
        const char* name;
        Bytes stream;
        AlphaPlane kind;
    } cases[] = {
        {"no plane", {}, AlphaPlane::Empty},
        {"opaque", storedStream({run(100, 0xff)}, false), AlphaPlane::Opaque},
        {"translucent early", storedStream({early}, false), AlphaPlane::Translucent},
        // Samples past the picture are not the picture's, and are not inflated.
        {"translucent only past the picture", storedStream({run(120, 0xff), run(30, 0x80)}, false),
         AlphaPlane::Opaque},
        {"damaged past the picture", storedStream({run(100, 0xff), run(30, 0xff)}, true),
         AlphaPlane::Damaged},
        {"damaged within the picture", storedStream({run(50, 0xff), run(30, 0xff)}, true),
         AlphaPlane::Damaged},
        {"translucent, then damaged", storedStream({run(50, 0x10), run(30, 0x10)}, true),
         AlphaPlane::Translucent},
        {"cut short", storedStream({run(60, 0xff)}, false, false), AlphaPlane::Opaque},
        {"whole, shorter than the picture", storedStream({run(60, 0xff)}, false),
         AlphaPlane::Opaque},
        {"whole, shorter and translucent", storedStream({run(59, 0xff), run(1, 0)}, false),
         AlphaPlane::Translucent},
        {"not zlib at all", Bytes{1, 2, 3, 4, 5}, AlphaPlane::Damaged},
        // A one-codeword Huffman code, then the code left unused: zlib refuses
        // it, lenient inflaters read four opaque samples.
        {"a stream only a lenient inflater reads",
         Bytes{0x78, 0x9c, 0x0d, 0xc0, 0x81, 0x00, 0x00, 0x00, 0x00, 0x80, 0x20, 0x7f, 0xea, 0x3e,
               0x0f, 0x09, 0xfa, 0x03, 0xfd},
         AlphaPlane::Damaged},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> kept(keep + 1, 9);
        size_t got = 0;
        EXPECT_EQ(swf::inflateAlphaPlane(c.stream, {kept.data(), keep}, got), c.kind) << c.name;
        EXPECT_EQ(swf::classifyAlphaPlane(c.stream, keep), c.kind) << c.name;
        EXPECT_EQ(kept[keep], 9) << c.name << ": written past the buffer";
        kept.resize(got);
        swf::InflateEnd end{};
        EXPECT_EQ(kept, swf::inflateBounded(c.stream, keep, end)) << c.name;
    }
}

TEST(PngWriter, InflatingPieceByPieceStopsWhereInflatingBoundedDoes) {
    const Bytes streams[] = {
        storedStream({run(100, 7)}, false),
        storedStream({run(40, 7), run(40, 8)}, true),
        storedStream({run(60, 7)}, false, false),
        Bytes{1, 2, 3},
    };
    for (const size_t limit : {size_t(0), size_t(50), size_t(100), size_t(200)}) {
        for (const Bytes& stream : streams) {
            Bytes out(limit + 1, 0xee);
            swf::Inflater inflater(stream);
            size_t got = 0;
            while (got < limit) {
                const size_t piece = std::min<size_t>(7, limit - got);
                const size_t n = inflater.fill({out.data() + got, piece});
                got += n;
                if (n < piece) {
                    break;
                }
            }
            swf::InflateEnd boundedEnd{};
            const Bytes want = swf::inflateBounded(stream, limit, boundedEnd);
            EXPECT_EQ(inflater.end(), boundedEnd) << limit;
            // Damage found ahead of the bytes asked for keeps none of those
            // decoded before it from being handed out.
            ASSERT_EQ(got, want.size()) << limit;
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + ptrdiff_t(got), want.begin()))
                << limit;
            EXPECT_EQ(out[limit], 0xee) << "written past the buffer";
        }
    }
}

} // namespace
} // namespace pictavon::test
