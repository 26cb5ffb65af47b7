// swfextract --thumbnail SIZE FILE OUT.png: the main picture, scaled to fit.
#include "PngFile.h"
#include "ReferenceScale.h"
#include "SwfFixture.h"

#include <functional>

namespace pictavon::test {
namespace {

using namespace swfwriter;

// Returns a copy of p with transparency added, for the cases that need alpha.
Picture withHoles(Picture p) {
    addTransparency(p);
    return p;
}

// A JPEG stream cut short after its frame header: its size is known, but it
// has no scan and will not decode.
Bytes damagedJpeg(const Picture& p) {
    Bytes jpeg = encodeJpeg(p);
    // The search starts past the two-byte start marker. at + 4 < size keeps the marker's two
    // length bytes in range.
    for (size_t at = 2; at + 4 < jpeg.size(); ++at) {
        // 0xff 0xc0 marks a baseline frame header in JPEG.
        if (jpeg[at] == 0xff && jpeg[at + 1] == 0xc0) {
            // The big-endian length counts its own two bytes, so at + 2 + length ends right after
            // the frame header. A length of 17, for example, cuts the stream 19 bytes past the
            // marker's first byte.
            jpeg.resize(at + 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]));
            return jpeg;
        }
    }
    // If no baseline frame header is found, the test fails and the stream is returned whole.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// One thumbnail run: the movie to read, the requested size and the expected status. For status 0
// it also holds the thumbnail's size, its alpha and the picture it must match.
struct Case {
    const char* name;
    std::function<QString(const QString& folder)> file; // the SWF file to read, made there
    int size;
    // In these cases, 0 means a thumbnail was written, 1 means the movie has nothing usable and 2
    // means a bad command line.
    int exitCode;
    // Failing cases leave the thumbnail fields at their defaults, because they are never read.
    int width = 0; // of the thumbnail
    int height = 0;
    bool alpha = false;
    uint16_t shownId = 0;       // the picture it must show
    const char* shownKind = ""; // and how -j/-p extract it, to compare against
    bool warned = false;        // a line on standard error beside a thumbnail
};

// Sample movies come from a Samples folder beside the program.
QString sample(const char* name) {
    return programFolder() + "/Samples/" + name;
}

// Runs tags on a fresh builder, ends and zlib-compresses the movie, writes it into folder under
// name, and returns its path.
QString build(const QString& folder, const char* name,
              const std::function<void(SwfBuilder&)>& tags) {
    SwfBuilder swf;
    tags(swf);
    const QString file = folder + "/" + name;
    writeFile(file.toStdString(), swf.end().build(Compression::Zlib));
    return file;
}

class ThumbnailTest : public SwfFixture {
public:
    static std::vector<Case> cases() {
        return {
            {"photos sample: first of two equal JPEGs",
             [](const QString&) { return sample("photos.swf"); }, 64, 0, 64, 40, false, 1, "-j"},
            {"drawings sample: the lossless picture with alpha",
             [](const QString&) { return sample("drawings.swf"); }, 48, 0, 48, 48, true, 4, "-p"},
            {"stored files sample: embedded PNG",
             [](const QString&) { return sample("stored-files.swf"); }, 32, 0, 32, 32, true, 1,
             "-p"},
            {"wide",
             [](const QString& f) {
                 // Picture 2 (300x60) has more pixels than the 50x50 picture 1 and is chosen.
                 // Fitting 300 to 64 scales 60 to 12.8, which is written as 13.
                 return build(f, "wide.swf", [](SwfBuilder& s) {
                     s.tag(20, defineBitsLossless(1, 5, gradientPicture(50, 50, 1)))
                         .tag(20, defineBitsLossless(2, 5, gradientPicture(300, 60, 2)));
                 });
             },
             64, 0, 64, 13, false, 2, "-p"},
            {"tall JPEG, decoded scaled",
             [](const QString& f) {
                 // A single 120x600 JPEG. 600 fits to 64 and 120 becomes 12.8, so the thumbnail is
                 // 13x64.
                 return build(f, "tall.swf", [](SwfBuilder& s) {
                     s.tag(21, defineBitsJpeg2(1, encodeJpeg(gradientPicture(120, 600, 3))));
                 });
             },
             64, 0, 13, 64, false, 1, "-j"},
            {"alpha",
             [](const QString& f) {
                 // A 120x80 picture with holes becomes 48x32 at size 48 and keeps its alpha.
                 return build(f, "alpha.swf", [](SwfBuilder& s) {
                     s.tag(36, defineBitsLossless2(7, 5, withHoles(gradientPicture(120, 80, 4))));
                 });
             },
             48, 0, 48, 32, true, 7, "-p"},
            {"JPEG with alpha",
             [](const QString& f) {
                 // The alpha plane comes from the same picture, so the 50x25 thumbnail must have
                 // alpha and match the -p extraction.
                 return build(f, "jpeg-alpha.swf", [](SwfBuilder& s) {
                     const Picture p = withHoles(gradientPicture(200, 100, 5));
                     s.tag(35, defineBitsJpeg3(3, encodeJpeg(p), alphaPlane(p)));
                 });
             },
             50, 0, 50, 25, true, 3, "-p"},
            {"largest damaged: the next one, with a warning",
             [](const QString& f) {
                 // The 400x400 JPEG is the largest but has no scan, so the next largest, the 90x30
                 // picture 1, is used and a warning goes to standard error. Size 45 gives 45x15.
                 return build(f, "damaged.swf", [](SwfBuilder& s) {
                     s.tag(20, defineBitsLossless(1, 5, gradientPicture(90, 30, 6)))
                         .tag(21, defineBitsJpeg2(2, damagedJpeg(gradientPicture(400, 400, 7))))
                         .tag(20, defineBitsLossless(3, 5, gradientPicture(30, 30, 8)));
                 });
             },
             45, 0, 45, 15, false, 1, "-p", true},
            {"equal sizes: the first defined, though its tables come later",
             [](const QString& f) {
                 // Pictures 1 (80x40) and 2 (40x80) have the same pixel count. Picture 1 is
                 // defined first, so it wins even though its tables, in tag 8, come only after
                 // picture 2.
                 return build(f, "late-tables.swf", [](SwfBuilder& s) {
                     const SplitJpeg split = splitJpeg(encodeJpeg(gradientPicture(80, 40, 9)));
                     s.tag(6, defineBits(1, split.image))
                         .tag(21, defineBitsJpeg2(2, encodeJpeg(gradientPicture(40, 80, 10))))
                         .tag(8, split.tables);
                 });
             },
             40, 0, 40, 20, false, 1, "-j"},
            {"larger than the picture: never enlarged",
             [](const QString& f) {
                 // Size 500 exceeds both sides of the 30x20 picture, and the thumbnail stays
                 // 30x20.
                 return build(f, "small.swf", [](SwfBuilder& s) {
                     s.tag(36, defineBitsLossless2(5, 5, withHoles(gradientPicture(30, 20, 11))));
                 });
             },
             500, 0, 30, 20, true, 5, "-p"},
            {"no picture",
             [](const QString& f) { return build(f, "none.swf", [](SwfBuilder&) {}); }, 64, 1},
            {"only a damaged picture",
             [](const QString& f) {
                 // The only picture cannot decode, so there is nothing to show and the status is
                 // 1.
                 return build(f, "only-damaged.swf", [](SwfBuilder& s) {
                     s.tag(21, defineBitsJpeg2(2, damagedJpeg(gradientPicture(40, 40, 12))));
                 });
             },
             64, 1},
            {"not an SWF file",
             [](const QString& f) {
                 // Five bytes of text, with no SWF header.
                 writeFile((f + "/text.swf").toStdString(), Bytes{'h', 'e', 'l', 'l', 'o'});
                 return f + "/text.swf";
             },
             64, 1},
            {"size 0", [](const QString&) { return sample("photos.swf"); }, 0, 2},
            {"size -5", [](const QString&) { return sample("photos.swf"); }, -5, 2},
        };
    }
};

TEST_F(ThumbnailTest, MakesTheMainPictureSmall) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Each case makes its movie in the test folder; the sample cases ignore the folder.
        const QString file = c.file(dir.path());
        const QString out = path("out/thumb.png");
        ASSERT_TRUE(QDir().mkpath(path("out")));
        const ToolRun run = runSwfExtract({"--thumbnail", QString::number(c.size), file, out});
        // A crash would make the status checks meaningless, so it ends the test.
        ASSERT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // Hidden files are listed too, so a leftover temporary file beside the output is caught.
        const QStringList written = QDir(path("out")).entryList(QDir::Files | QDir::Hidden);
        if (c.exitCode != 0) {
            // A failed run leaves no output file, not even a partial one.
            EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
            // One line saying why; for a bad command line the usage follows.
            if (c.exitCode == 1) {
                // Status 1 must explain itself in exactly one line. Status 2 is followed by the
                // usage, so its lines are not counted.
                EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
            }
            continue;
        }
        EXPECT_EQ(written, QStringList{"thumb.png"});
        // Standard error stays empty unless the case expects a warning.
        EXPECT_EQ(run.err.isEmpty(), !c.warned) << run.err.toStdString();
        if (c.warned) {
            EXPECT_TRUE(run.err.contains("passed over")) << run.err.toStdString();
        }
        const QImage thumb(out);
        ASSERT_FALSE(thumb.isNull());
        EXPECT_EQ(thumb.size(), QSize(c.width, c.height));
        EXPECT_EQ(thumb.hasAlphaChannel(), c.alpha);

        // The picture it shows, extracted whole and scaled by the plain filter.
        const QString full = path("full");
        const ToolRun extracted =
            runSwfExtract({c.shownKind, QString::number(c.shownId), file, "-o", full});
        ASSERT_EQ(extracted.exitCode, 0) << extracted.err.toStdString();
        const QImage reference = referenceScale(QImage(full), c.width, c.height);
        // A mean difference under 2.0 from a plain-filter scale of the whole picture allows for a
        // different filter, but not for a different picture.
        EXPECT_LT(meanDifference(thumb, reference), 2.0);
        // Both outputs are removed, so the next case starts with an empty out folder and no full
        // file.
        QFile::remove(out);
        QFile::remove(full);
    }
}

TEST_F(ThumbnailTest, ReplacesAnOldThumbnailWhole) {
    const QString out = path("thumb.png");
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old file is not a PNG at all, so any of its bytes left behind would spoil the image.
    old.write("an older thumbnail, much longer than nothing");
    old.close();
    const ToolRun run = runSwfExtract({"--thumbnail", "16", sample("photos.swf"), out});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The photos sample fits 64 as 64x40, so size 16 gives 16x10.
    EXPECT_EQ(QImage(out).size(), QSize(16, 10));
    // Only the thumbnail may remain; no temporary file is left beside it.
    EXPECT_EQ(leftovers(), QStringList{"thumb.png"});
}

// One colour all over, opaque.
Picture flatPicture(uint32_t width, uint32_t height) {
    // The byte count is worked out in size_t before the buffer is filled.
    Picture p{width, height, Bytes(size_t(width) * height * 4, 0)};
    // Every pixel has the same opaque colour, so the centre of a scaled thumbnail must equal it
    // exactly.
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = 40;
        p.rgba[i + 1] = 120;
        p.rgba[i + 2] = 200;
        p.rgba[i + 3] = 255;
    }
    return p;
}

// A picture is scaled while it is decoded, never held whole: pictures whose
// rows alone would take more than 64 MiB are thumbnailed within 64 MiB of
// address space.
TEST_F(ThumbnailTest, LargePicturesAreThumbnailedWithinBoundedMemory) {
    const Picture lossless = flatPicture(6000, 6000); // RGB rows of 103 MiB
    const Picture photo = flatPicture(6000, 4000);    // RGBA rows of 92 MiB, RGB of 69
    const struct {
        const char* name;
        Bytes swf;
        QSize size;
        int alpha;
    } cases[] = {
        {"a lossless picture",
         SwfBuilder()
             .tag(20, defineBitsLossless(1, 5, lossless), true)
             .end()
             .build(Compression::Zlib),
         {128, 128},
         255},
        {"PNG data",
         SwfBuilder()
             .tag(21, defineBitsJpeg2(1, encodePng(photo, false)), true)
             .end()
             .build(Compression::Zlib),
         {128, 85},
         255},
        {"GIF data",
         SwfBuilder()
             .tag(21, defineBitsJpeg2(1, encodeGif(photo)), true)
             .end()
             .build(Compression::Zlib),
         {128, 85},
         255},
        {"a JPEG with an alpha plane",
         SwfBuilder()
             .tag(35, defineBitsJpeg3(1, encodeJpeg(photo), Bytes(6000 * 4000, 0x80)), true)
             .end()
             .build(Compression::Zlib),
         {128, 85},
         0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeSwf("large.swf", c.swf);
        const QString out = path("thumb.png");
        QFile::remove(out);
        // bash sets a 65536 KiB (64 MiB) virtual memory limit with ulimit -v, then execs the tool
        // in its own place. $0 is the tool's path and "$@" its arguments, so the limit binds the
        // tool itself.
        const ToolRun run = runProgram("/bin/bash", {"-c", "ulimit -v 65536 && exec \"$0\" \"$@\"",
                                                     programFolder() + "/swfextract", "--thumbnail",
                                                     "128", file, out});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QImage thumb = rgba(QImage(out));
        // 6000x4000 fits 128 as 128x85.33, written as 85; the 6000x6000 picture gives 128x128.
        EXPECT_EQ(thumb.size(), c.size);
        // With a wrong size, for example from a failed run that wrote nothing, the centre pixel
        // means nothing, so the case stops here.
        if (thumb.size() != c.size) {
            continue;
        }
        const QRgb centre = thumb.pixel(thumb.width() / 2, thumb.height() / 2);
        EXPECT_EQ(qAlpha(centre), c.alpha);
        // Colour is compared only where the thumbnail is opaque; the alpha-plane case checks just
        // its 0x80 alpha.
        if (c.alpha == 255) {
            EXPECT_EQ(centre, qRgba(40, 120, 200, 255));
        }
    }
}

// A progressive JPEG keeps every coefficient while it is decoded: one that
// would need more than a thumbnail may take is passed over, saying why.
TEST_F(ThumbnailTest, AProgressiveJpegTooLargeToDecodeWithinBoundsIsPassedOver) {
    // Picture 1 is a 4000x4000 progressive JPEG of one colour; picture 2 is a small 64x48 one.
    const Bytes large = encodeJpeg(flatPicture(4000, 4000), 90, true);
    const Bytes small = encodeJpeg(flatPicture(64, 48));
    const QString file = writeSwf("progressive.swf", SwfBuilder()
                                                         .tag(21, defineBitsJpeg2(1, large), true)
                                                         .tag(21, defineBitsJpeg2(2, small))
                                                         .end()
                                                         .build(Compression::Zlib));
    const ToolRun run = runSwfExtract({"--thumbnail", "32", file, path("thumb.png")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The warning names the image and the 40 MiB bound, and says the image was passed over.
    EXPECT_TRUE(run.err.contains("image 1: decoding the JPEG data would take more than 40 MiB; "
                                 "passed over"))
        << run.err.toStdString();
    // The 64x48 picture 2 is used instead, which gives 32x24 at size 32.
    EXPECT_EQ(QImage(path("thumb.png")).size(), QSize(32, 24));
}

// Adam7 PNG data of `width` x `height` one-bit grey pixels, all black.
Bytes interlacedBlackPng(uint32_t width, uint32_t height) {
    // The seven Adam7 passes, each given as starting column, starting row, column step and row
    // step.
    static const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Bytes raw;
    for (const auto& [x0, y0, dx, dy] : passes) {
        // A pass's width and height are rounded up. For 4000 pixels, the first pass holds (4000 +
        // 7) / 8 = 500 columns. A picture no wider than x0 gives zero.
        const uint32_t w = width > x0 ? (width - x0 + dx - 1) / dx : 0;
        const uint32_t h = height > y0 ? (height - y0 + dy - 1) / dy : 0;
        // An empty pass has no rows at all, not even filter bytes.
        if (w > 0) {
            // Each row is a filter byte plus one bit per pixel, rounded up to whole bytes, all
            // zero. 500 columns take 1 + 63 = 64 bytes.
            raw.insert(raw.end(), size_t(h) * (1 + (w + 7) / 8), 0);
        }
    }
    // The all-zero rows compress to a small stream, although the decoded picture is large.
    return pngFile(width, height, 1, 0, zlibCompress(raw, 9), 1);
}

// Interlaced PNG data is decoded whole before it is scaled: one too large to
// decode within the thumbnail's bound is passed over, as such a JPEG is.
TEST_F(ThumbnailTest, AnInterlacedPngTooLargeToDecodeWithinBoundsIsPassedOver) {
    // Picture 1 is the 4000x4000 interlaced PNG data; picture 2 is a 64x48 JPEG that can stand in
    // for it.
    const QString file = writeSwf(
        "interlaced.swf", SwfBuilder()
                              .tag(21, defineBitsJpeg2(1, interlacedBlackPng(4000, 4000)), true)
                              .tag(21, defineBitsJpeg2(2, encodeJpeg(flatPicture(64, 48))))
                              .end()
                              .build(Compression::Zlib));
    const ToolRun run = runSwfExtract({"--thumbnail", "32", file, path("thumb.png")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(
        run.err.contains("image 1: decoding the interlaced PNG data would take more than 40 MiB; "
                         "passed over"))
        << run.err.toStdString();
    // Picture 2 is used instead, so the thumbnail is 32x24.
    EXPECT_EQ(QImage(path("thumb.png")).size(), QSize(32, 24));
}

TEST(ThumbnailCommandLine, RefusesWhatDoesNotGoWithIt) {
    // This test has no fixture, so it reads the sample by its full path and checks "a.png" in the
    // working directory.
    const QString file = programFolder() + "/Samples/photos.swf";
    const QStringList cases[] = {
        {"--thumbnail", "64", file},                      // no output
        {"--thumbnail", "64", file, "a.png", "b.png"},    // two outputs
        {"--thumbnail", "64", "-a", file, "-o", "x"},     // with another mode
        {"--thumbnail", "64", "--nested", file, "a.png"}, // an option of the other modes
        {"--thumbnail", "65536", file, "a.png"},          // too large
        {"--thumbnail", "big", file, "a.png"},
    };
    for (const QStringList& arguments : cases) {
        const ToolRun run = runSwfExtract(arguments);
        // Every case is a bad command line and gives status 2.
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        // A refused command line writes no output file.
        EXPECT_FALSE(QFile::exists("a.png"));
    }
}

} // namespace
} // namespace pictavon::test
