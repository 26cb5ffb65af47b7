// Every bitmap tag kind, listed under the right kind and written with the right pixels.
#include "SwfFixture.h"

#include <functional>

namespace pictavon::test {
namespace {

using namespace swfwriter;

enum class Expect { SameBytes, SamePixels };

// One bitmap tag kind: how to emit its tags under a given id, the kind the listing must report,
// and what the extracted file must hold.
struct KindCase {
    const char* name;
    // Called with a builder and an id; it may add more than one tag, as the JPEGTables case does.
    std::function<void(SwfBuilder&, uint16_t id)> addTags;
    const char* kind;                       // "jpeg" or "png"
    std::function<QImage()> picture;        // what the output must decode to
    // Left null when the output is not a byte copy; then only the decoded pixels are compared.
    std::function<QByteArray()> exactBytes; // when set: the output's exact bytes
};

// Built once and shared, so every case and every compression uses the same source picture.
const Picture& photo() {
    static const Picture p = gradientPicture(40, 24, 3);
    return p;
}
// Encoded once, so the bytes placed in the SWF and the bytes an exact-copy case expects are
// identical.
const Bytes& photoJpeg() {
    static const Bytes j = encodeJpeg(photo());
    return j;
}
// JPEG is lossy, so the expected picture is the JPEG as decoded, not the gradient it was made
// from.
QImage photoDecoded() {
    return rgba(decode(bytes(photoJpeg())));
}

// Takes its argument by value, so the shared photo() stays opaque.
Picture translucent(Picture p) {
    addTransparency(p);
    return p;
}
// The photo combined with an alpha plane as the player shows it: colour samples
// are taken as premultiplied, clamped to alpha, then divided by it.
QImage photoWithAlpha(const Bytes& alpha) {
    // `alpha` is read as one byte per pixel in row order, so it must hold at least width × height
    // bytes.
    QImage image = photoDecoded();
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int a = alpha[size_t(y) * size_t(image.width()) + size_t(x)];
            for (int c = 0; c < 3; ++c) {
                // For colour 200 and alpha 128: the colour is clamped to 128, then (128 × 255 +
                // 64) / 128 = 255. For colour 64: (16320 + 64) / 128 = 128. Zero alpha gives black
                // and avoids dividing by zero.
                row[x * 4 + c] =
                    a == 0 ? 0 : uchar((std::min(int(row[x * 4 + c]), a) * 255 + a / 2) / a);
            }
            row[x * 4 + 3] = uchar(a);
        }
    }
    return image;
}

// Samples quantised to 5 bits and expanded again, as 15-bit RGB stores them.
QImage fifteenBit(const Picture& p) {
    QImage image = toImage(p);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < image.width() * 4; ++i) {
            if (i % 4 != 3) {
                // The low 3 bits are dropped and the top bits are copied into them. For 200: v =
                // 25, 25 << 3 = 200, 25 >> 2 = 6, which gives 206. Index 3 of each pixel is alpha
                // and is left alone.
                const int v = row[i] >> 3;
                row[i] = uchar(v << 3 | v >> 2);
            }
        }
    }
    return image;
}

const Picture kPalette = palettePicture(13, 7, 9);

std::vector<KindCase> kindCases() {
    const Picture glass = translucent(photo());
    const Bytes glassAlpha = alphaPlane(glass);
    // The corner pixel becomes fully transparent with its colour zeroed as well, so the expected
    // image matches a transparent pixel decoded from the GIF.
    Picture paletteWithHole = kPalette;
    paletteWithHole.at(0, 0)[3] = 0;
    paletteWithHole.at(0, 0)[0] = paletteWithHole.at(0, 0)[1] = paletteWithHole.at(0, 0)[2] = 0;
    const Bytes png = encodePng(glass, true);
    const Bytes gif = encodeGif(paletteWithHole);
    // One fully opaque alpha byte per pixel, 40 × 24 = 960 bytes, so the JPEG3 case must be listed
    // as a plain JPEG.
    const Bytes opaque(photo().width * photo().height, 0xff);
    // Samples past the picture are none of its own, and a bomb of them is not inflated.
    Bytes runsOn = opaque;
    // 4 << 20 = 4,194,304 more opaque bytes, then one transparent byte that lies past the picture.
    // The case still expects "jpeg", so that byte must not be read, and the padding is not
    // inflated.
    runsOn.insert(runsOn.end(), size_t(4) << 20, 0xff);
    runsOn.push_back(0);
    return {
        {"DefineBits with JPEGTables",
         [](SwfBuilder& b, uint16_t id) {
             // The tables go in a JPEGTables tag emitted before the DefineBits tag that needs
             // them.
             const SplitJpeg split = splitJpeg(photoJpeg());
             b.tag(8, split.tables).tag(6, defineBits(id, split.image));
         },
         "jpeg", photoDecoded, nullptr},
        {"DefineBitsJPEG2 with JPEG data",
         [](SwfBuilder& b, uint16_t id) { b.tag(21, defineBitsJpeg2(id, photoJpeg())); }, "jpeg",
         photoDecoded, [] { return bytes(photoJpeg()); }},
        {"DefineBitsJPEG3 with an opaque alpha plane",
         [opaque](SwfBuilder& b, uint16_t id) {
             // Alpha planes are captured by value because the lambdas outlive kindCases().
             b.tag(35, defineBitsJpeg3(id, photoJpeg(), opaque));
         },
         "jpeg", photoDecoded, [] { return bytes(photoJpeg()); }},
        {"DefineBitsJPEG3 with an opaque alpha plane running on past the picture",
         [runsOn](SwfBuilder& b, uint16_t id) {
             b.tag(35, defineBitsJpeg3(id, photoJpeg(), runsOn));
         },
         "jpeg", photoDecoded, [] { return bytes(photoJpeg()); }},
        {"DefineBitsJPEG4 without an alpha plane",
         [](SwfBuilder& b, uint16_t id) { b.tag(90, defineBitsJpeg4(id, photoJpeg(), {})); },
         "jpeg", photoDecoded, [] { return bytes(photoJpeg()); }},
        {"DefineBitsJPEG3 with real alpha",
         [glassAlpha](SwfBuilder& b, uint16_t id) {
             // A real alpha plane makes the same JPEG a PNG, whose pixels are the photo divided by
             // that alpha.
             b.tag(35, defineBitsJpeg3(id, photoJpeg(), glassAlpha));
         },
         "png", [glassAlpha] { return photoWithAlpha(glassAlpha); }, nullptr},
        {"DefineBitsJPEG4 with real alpha",
         [glassAlpha](SwfBuilder& b, uint16_t id) {
             b.tag(90, defineBitsJpeg4(id, photoJpeg(), glassAlpha));
         },
         "png", [glassAlpha] { return photoWithAlpha(glassAlpha); }, nullptr},
        {"DefineBitsJPEG2 with PNG data",
         [png](SwfBuilder& b, uint16_t id) { b.tag(21, defineBitsJpeg2(id, png)); }, "png",
         [glass] { return toImage(glass); }, [png] { return bytes(png); }},
        {"DefineBitsJPEG3 with PNG data",
         [png](SwfBuilder& b, uint16_t id) { b.tag(35, defineBitsJpeg3(id, png, {})); }, "png",
         [glass] { return toImage(glass); }, [png] { return bytes(png); }},
        {"DefineBitsJPEG2 with GIF data",
         [gif](SwfBuilder& b, uint16_t id) { b.tag(21, defineBitsJpeg2(id, gif)); }, "png",
         [paletteWithHole] { return toImage(paletteWithHole); }, nullptr},
        {"DefineBitsLossless format 3",
         [](SwfBuilder& b, uint16_t id) { b.tag(20, defineBitsLossless(id, 3, kPalette)); }, "png",
         [] { return toImage(kPalette); }, nullptr},
        {"DefineBitsLossless format 4",
         [](SwfBuilder& b, uint16_t id) { b.tag(20, defineBitsLossless(id, 4, photo())); }, "png",
         [] { return fifteenBit(photo()); }, nullptr},
        {"DefineBitsLossless format 5",
         [](SwfBuilder& b, uint16_t id) { b.tag(20, defineBitsLossless(id, 5, photo())); }, "png",
         [] { return toImage(photo()); }, nullptr},
        {"DefineBitsLossless2 format 3",
         [](SwfBuilder& b, uint16_t id) { b.tag(36, defineBitsLossless2(id, 3, kPalette)); }, "png",
         [] { return toImage(kPalette); }, nullptr},
        {"DefineBitsLossless2 format 5",
         [](SwfBuilder& b, uint16_t id) { b.tag(36, defineBitsLossless2(id, 5, photo())); }, "png",
         [] { return toImage(photo()); }, nullptr},
    };
}

class BitmapKinds : public SwfFixture {};

TEST_F(BitmapKinds, EachKindIsListedAndWrittenExactlyInEveryCompression) {
    // The signatures only label the trace, so each failure names the compression it came from.
    const std::pair<Compression, const char*> compressions[] = {
        {Compression::None, "FWS"}, {Compression::Zlib, "CWS"}, {Compression::Lzma, "ZWS"}};
    for (const auto& [compression, signature] : compressions) {
        for (const KindCase& c : kindCases()) {
            SCOPED_TRACE(std::string(c.name) + " in " + signature);
            SwfBuilder builder;
            // An unrelated tag comes first, so the tool has to step over a tag before it reaches
            // the image.
            builder.tag(9, Bytes{1, 2, 3}); // a tag of no interest first
            c.addTags(builder, 7);
            const QString swf = writeSwf("case.swf", builder.end().build(compression));

            const ToolRun listing = runSwfExtract({swf});
            ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
            // Only one image is defined, so the listing must end with exactly its kind's line for
            // id 7.
            const QByteArray marker = QByteArray(c.kind) == "jpeg" ? " [-j] 1 JPEG: ID(s) 7\r\n"
                                                                   : " [-p] 1 PNG: ID(s) 7\r\n";
            EXPECT_TRUE(listing.out.endsWith(marker)) << listing.out.toStdString();

            const QString out = path(QString("out.") + c.kind);
            const ToolRun run =
                runSwfExtract({QByteArray(c.kind) == "jpeg" ? "-j" : "-p", "7", swf, "-o", out});
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            const QByteArray written = readAll(out);
            // Exact bytes are checked only where set. The decoded pixels are checked in every
            // case.
            if (c.exactBytes) {
                EXPECT_EQ(written, c.exactBytes());
            }
            // rgba() brings both sides to the same pixel format, so the QImage comparison only
            // looks at the samples.
            const QImage image = rgba(decode(written));
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image, rgba(c.picture()));
            // The name depends on the kind. Removing the file keeps each case from seeing a file
            // left by an earlier one.
            QFile::remove(out);
        }
    }
}

// Premultiplied samples as stored, and what they must become.
TEST_F(BitmapKinds, PremultipliedAlphaIsDividedOutRoundedAndClamped) {
    // The stored order is A, R, G, B and the expected order is R, G, B, A, so each byte is set out
    // in the order it is read or written.
    struct Sample {
        uint8_t stored[4];   // A, R, G, B as DefineBitsLossless2 stores them
        uint8_t expected[4]; // R, G, B, A
    };
    // In the last sample (alpha 3, half of it 1), red gives (1 × 255 + 1) / 3 = 85 and green gives
    // (2 × 255 + 1) / 3 = 170.
    const Sample samples[] = {
        {{255, 10, 20, 30}, {10, 20, 30, 255}},  // opaque: unchanged
        {{0, 5, 6, 7}, {0, 0, 0, 0}},            // transparent: black
        {{128, 64, 128, 1}, {128, 255, 2, 128}}, // 64*255/128 = 127.5 rounds up
        {{51, 10, 51, 200}, {50, 255, 255, 51}}, // above alpha: clamped first
        {{3, 1, 2, 0}, {85, 170, 0, 3}},
    };
    Bytes data;
    for (const Sample& s : samples) {
        data.insert(data.end(), s.stored, s.stored + 4);
    }
    const auto n = uint16_t(std::size(samples));
    SwfBuilder builder;
    // Format 5 with n pixels across and one row, so pixel i of the output corresponds to sample i.
    builder.tag(36, losslessTag(1, 5, n, 1, 0, data)).end();
    const QString swf = writeSwf("alpha.swf", builder.build(Compression::None));
    ASSERT_EQ(runSwfExtract({"-p", "1", swf, "-o", path("a.png")}).exitCode, 0);
    const QImage image = rgba(decode(readAll(path("a.png"))));
    ASSERT_EQ(image.width(), n);
    for (int i = 0; i < n; ++i) {
        const uchar* px = image.constScanLine(0) + i * 4;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(px), 4),
                  QByteArray(reinterpret_cast<const char*>(samples[i].expected), 4))
            << "sample " << i;
    }
}

// GIF data of a 1 x 1 screen with the frames given (each its descriptor and
// its data), in a two-colour global table: black, then red.
Bytes gifOf(const std::vector<Bytes>& frames) {
    // The GIF89a screen is 1 × 1. Flag 0x80 turns on a global table of the smallest size, two
    // entries, whose six bytes follow.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 0, 0};
    for (const Bytes& frame : frames) {
        gif.insert(gif.end(), frame.begin(), frame.end());
    }
    // The GIF trailer byte closes the stream after the last frame.
    gif.push_back(0x3b);
    return gif;
}

// A frame's descriptor at the top left, `width` x `height`, then `data`.
Bytes gifFrame(uint16_t width, uint16_t height, const Bytes& data) {
    // Image separator, then left and top at 0, then width and height little-endian. The final 0
    // means the frame has no local colour table.
    Bytes frame = {0x2c,
                   0,
                   0,
                   0,
                   0,
                   uint8_t(width),
                   uint8_t(width >> 8),
                   uint8_t(height),
                   uint8_t(height >> 8),
                   0};
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

// Only the first frame of GIF data is shown, so only it is read, and its size
// is weighed before anything is made for it.
TEST_F(BitmapKinds, GifDataIsReadOnlyAsFarAsItsFirstFrame) {
    const Bytes onePixel = {2, 2, 0x4c, 0x01, 0}; // codes: clear, colour 1, end
    // The sub-block claims five bytes but only two follow before the trailer, so decoding it would
    // run out of data.
    const Bytes cut = {2, 5, 0x4c, 0x01};         // a block of five bytes holding two
    const struct {
        const char* name;
        Bytes gif;
        int exitCode;
        const char* says;
    } cases[] = {
        {"a second frame cut short", gifOf({gifFrame(1, 1, onePixel), gifFrame(1, 1, cut)}), 0, ""},
        {"a first frame larger than what is decoded",
         gifOf({gifFrame(12000, 12000, onePixel), gifFrame(1, 1, onePixel)}), 1,
         "the bitmap is too large (12000x12000 pixels)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString swf = writeSwf(
            "gif.swf",
            SwfBuilder().tag(21, defineBitsJpeg2(1, c.gif)).end().build(Compression::None));
        // Removed before each run so that a failing case cannot pass by finding the previous
        // case's file.
        QFile::remove(path("gif.png"));
        const ToolRun run = runSwfExtract({"-p", "1", swf, "-o", path("gif.png")});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        if (c.exitCode == 0) {
            // Colour index 1 in the global table is red, and with no transparency it decodes as
            // opaque.
            EXPECT_EQ(rgba(decode(readAll(path("gif.png")))).pixel(0, 0), qRgba(255, 0, 0, 255));
        }
    }
}

} // namespace
} // namespace pictavon::test
