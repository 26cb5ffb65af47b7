// Area averaging against a plain reference, and the size a picture fits in.
#include "ScaleDown.h"
#include "ImageContext.h"
#include "PngWriter.h"
#include "ReferenceScale.h"
#include "SwfWriter.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace pictavon::test {
namespace {

struct FitCase {
    uint32_t width, height, box, fitWidth, fitHeight;
};

// Each case fits the picture's longer side to the box and scales the other by the same ratio,
// rounding to nearest. For example, 300x60 in 64 gives 60 * 64 / 300 = 12.8, and the expected 13
// rules out truncation. A picture already inside the box keeps its size, and a side never drops
// below one pixel.
TEST(FitWithin, KeepsAspectAndNeverEnlarges) {
    const FitCase cases[] = {
        {300, 60, 64, 64, 13},    // wide
        {60, 300, 64, 13, 64},    // tall
        {100, 100, 64, 64, 64},   // square
        {40, 30, 256, 40, 30},    // smaller than the box: as it is
        {64, 10, 64, 64, 10},     // exactly as wide as the box
        {65535, 1, 128, 128, 1},  // a line keeps one pixel
        {524288, 2, 256, 256, 1}, // 2 / 2048 rounds to nothing: still one
    };
    for (const FitCase& c : cases) {
        const swf::PixelSize size = swf::fitWithin(c.width, c.height, c.box);
        EXPECT_EQ(size.width, c.fitWidth) << c.width << "x" << c.height << " in " << c.box;
        EXPECT_EQ(size.height, c.fitHeight) << c.width << "x" << c.height << " in " << c.box;
    }
}

// Every byte, alpha included, takes the low eight bits of a generator seeded by `seed`, so a seed
// always gives the same picture. Without alpha, each pixel's fourth byte is forced to 255, so
// dropping it to three channels loses nothing.
QImage noise(int width, int height, bool alpha, unsigned seed) {
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < width * 4; ++i) {
            row[i] = uchar(random());
        }
        if (!alpha) {
            for (int x = 0; x < width; ++x) {
                row[x * 4 + 3] = 255;
            }
        }
    }
    return image;
}

// Copies the first `channels` bytes of each RGBA pixel into the tool's rows: 3 drops alpha and 4
// keeps it. The tool scales them, and the result is widened back to RGBA so it can be compared
// byte for byte with the reference.
QImage scaledByTool(const QImage& image, int channels, int width, int height) {
    const swf::ImageContext context(swf::Limits{}, std::nullopt);
    swf::PngRows source(uint32_t(image.width()), uint32_t(image.height()), channels, context);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* in = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            std::memcpy(source.row(uint32_t(y)) + x * channels, in + x * 4, size_t(channels));
        }
    }
    std::optional<swf::PngRows> target;
    target.emplace(uint32_t(width), uint32_t(height), channels, context);
    swf::scaleDown(source, *target);
    QImage out(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar* o = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            std::memcpy(o + x * 4, target->row(uint32_t(y)) + x * channels, size_t(channels));
            // Three-channel output has no alpha of its own, so it is made opaque to match the
            // noise, whose alpha was forced to 255.
            if (channels == 3) {
                o[x * 4 + 3] = 255;
            }
        }
    }
    return out;
}

// Precondition: `b` is at least as large as `a`, since both are read with `a`'s width and height.
// Every byte counts, so alpha differences weigh as much as colour differences.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int i = 0; i < a.width() * 4; ++i) {
            largest = std::max(largest, std::abs(a.constScanLine(y)[i] - b.constScanLine(y)[i]));
        }
    }
    return largest;
}

struct ScaleCase {
    int width, height, toWidth, toHeight;
    bool alpha;
};

// Ratios that are whole, that are not, and one side left as it is; noise, so
// that a misplaced weight anywhere shows.
TEST(ScaleDown, AgreesWithThePlainAreaAverage) {
    // For example, 40 to 10 is a whole ratio of 4, 37 to 10 is 3.7, 101x3 to 7x3 keeps its height,
    // and 64x64 to 63x1 folds every row into one.
    const ScaleCase cases[] = {
        {40, 40, 10, 10, false}, {37, 23, 10, 7, false}, {37, 23, 10, 7, true},
        {101, 3, 7, 3, true},    {5, 90, 2, 13, false},  {64, 64, 63, 1, true},
    };
    // Advances per case, so no two cases share the same noise.
    unsigned seed = 1;
    for (const ScaleCase& c : cases) {
        const QImage image = noise(c.width, c.height, c.alpha, seed++);
        const QImage scaled = scaledByTool(image, c.alpha ? 4 : 3, c.toWidth, c.toHeight);
        const QImage reference = referenceScale(image, c.toWidth, c.toHeight);
        // A difference of 1 is allowed for rounding; a misplaced weight in noise shows as far
        // more.
        EXPECT_LE(largestDifference(scaled, reference), 1)
            << c.width << "x" << c.height << " to " << c.toWidth << "x" << c.toHeight;
    }
}

// A transparent pixel's colour, whatever it holds, must not tint its neighbours.
TEST(ScaleDown, TransparentPixelsLendNoColour) {
    // The left pixel is red at alpha 0 and the right is blue at alpha 255. Weighting colour by
    // alpha gives red (255*0 + 0*255) / 255 = 0 and blue (0*0 + 255*255) / 255 = 255, while alpha
    // averages (0 + 255) / 2 = 127.5, expected as 128.
    QImage image(2, 1, QImage::Format_RGBA8888);
    const uchar pixels[] = {255, 0, 0, 0, 0, 0, 255, 255}; // invisible red, blue
    std::memcpy(image.scanLine(0), pixels, sizeof pixels);
    const QImage scaled = scaledByTool(image, 4, 1, 1);
    EXPECT_EQ(scaled.pixelColor(0, 0).red(), 0);
    EXPECT_EQ(scaled.pixelColor(0, 0).blue(), 255);
    EXPECT_EQ(scaled.pixelColor(0, 0).alpha(), 128);
}

// The target is shorter than the source but wider (5 against 4), and one enlarged side is enough
// to make scaleDown throw.
TEST(ScaleDown, RefusesToEnlarge) {
    const swf::ImageContext context(swf::Limits{}, std::nullopt);
    swf::PngRows source(4, 4, 3, context);
    swf::PngRows target(5, 2, 3, context);
    EXPECT_THROW(swf::scaleDown(source, target), std::exception);
}

} // namespace
} // namespace pictavon::test
