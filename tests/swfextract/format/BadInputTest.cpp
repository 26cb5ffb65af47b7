// Hostile and damaged files: a clear one-line error, no crash, nothing half-written.
#include "SwfFixture.h"

namespace pictavon::test {
namespace {

using namespace swfwriter;

Bytes goodJpeg() {
    return encodeJpeg(gradientPicture(8, 8, 1));
}

Bytes oneImage(Compression compression) {
    SwfBuilder b;
    b.tag(21, defineBitsJpeg2(1, goodJpeg()))
        .tag(20, defineBitsLossless(2, 5, gradientPicture(4, 4, 0)));
    return b.end().build(compression);
}

Bytes singleTag(uint16_t code, const Bytes& body) {
    SwfBuilder b;
    b.tag(code, body).end();
    return b.build(Compression::Zlib);
}

Bytes damagedCompression(Compression compression) {
    Bytes swf = oneImage(compression);
    for (size_t i = 20; i < swf.size() - 8; i += 7) {
        swf[i] ^= 0x5a;
    }
    return swf;
}

struct BadCase {
    const char* name;
    Bytes swf;
    QStringList request; // {} for the listing, else {"-j"/"-p", id}
    const char* says;    // a piece of the error line
};

// A zlib stream that zlib refuses (a one-codeword Huffman code, then the code
// left unused) and more lenient inflaters read as four opaque samples. The
// listing calls a JPEG with this alpha plane a PNG (the plane is damaged), so
// the picture must fail too, never be written as a JPEG copy.
const Bytes kLenientOnlyStream = {0x78, 0x9c, 0x0d, 0xc0, 0x81, 0x00, 0x00, 0x00, 0x00, 0x80,
                                  0x20, 0x7f, 0xea, 0x3e, 0x0f, 0x09, 0xfa, 0x03, 0xfd};

// A DefineBitsJPEG3 body with its alpha plane's compressed stream as given.
Bytes jpeg3WithStream(const Bytes& jpeg, const Bytes& alphaStream) {
    Bytes body = {1,
                  0,
                  uint8_t(jpeg.size()),
                  uint8_t(jpeg.size() >> 8),
                  uint8_t(jpeg.size() >> 16),
                  uint8_t(jpeg.size() >> 24)};
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    body.insert(body.end(), alphaStream.begin(), alphaStream.end());
    return body;
}

std::vector<BadCase> badCases() {
    // Two palette entries, then two padded rows of a 2x2 image; index 2 is past the end.
    const Bytes indexPastPalette = {1, 2, 3, 4, 5, 6, 0, 1, 0, 0, 2, 0, 0, 0};
    SwfBuilder pastEnd;
    pastEnd.tag(21, defineBitsJpeg2(1, goodJpeg()));
    Bytes cut = pastEnd.end().build(Compression::None);
    cut.resize(cut.size() - 40);  // the tag now claims more than the file has
    cut[4] = uint8_t(cut.size()); // keep the declared length honest
    cut[5] = uint8_t(cut.size() >> 8);
    return {
        {"not an SWF file", Bytes{'H', 'e', 'l', 'l', 'o', '!', '!', '!', '!'}, {}, "not an SWF"},
        {"an empty file", Bytes{}, {}, "empty"},
        {"a truncated header", Bytes{'F', 'W', 'S', 10, 0x20}, {}, "header is truncated"},
        {"damaged zlib data", damagedCompression(Compression::Zlib), {}, "damaged"},
        {"damaged LZMA data", damagedCompression(Compression::Lzma), {}, "damaged"},
        {"a tag that runs past the end", cut, {}, "runs past the end"},
        {"an unknown id", oneImage(Compression::Zlib), {"-j", "9"}, "no image with id 9"},
        {"an id of the other kind", oneImage(Compression::Zlib), {"-j", "2"}, "is a PNG"},
        {"a damaged bitmap",
         singleTag(20, Bytes{1, 0, 5, 4, 0, 4, 0, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}),
         {"-p", "1"},
         "damaged"},
        {"zero width", singleTag(20, losslessTag(1, 5, 0, 4, 0, {})), {"-p", "1"}, "no pixels"},
        {"over 2^27 pixels",
         singleTag(36, losslessTag(1, 5, 65535, 65535, 0, Bytes(16, 0))),
         {"-p", "1"},
         "too large"},
        {"pixel data shorter than the size",
         singleTag(20, losslessTag(1, 5, 8, 8, 0, Bytes(100, 9))),
         {"-p", "1"},
         "too short"},
        {"a palette index past the palette",
         singleTag(20, losslessTag(1, 3, 2, 2, 2, indexPastPalette)),
         {"-p", "1"},
         "palette index 2"},
        {"an alpha plane only a lenient inflater reads",
         singleTag(35, jpeg3WithStream(goodJpeg(), kLenientOnlyStream)),
         {"-p", "1"},
         "alpha data is damaged"},
        {"JPEG data without any image",
         singleTag(21, defineBitsJpeg2(1, Bytes{'x', 'y', 'z'})),
         {"-j", "1"},
         "not JPEG"},
    };
}

class BadInput : public SwfFixture {};

TEST_F(BadInput, EachFailsWithOneClearLineAndLeavesNoOutput) {
    for (const BadCase& c : badCases()) {
        SCOPED_TRACE(c.name);
        const QString swf = writeSwf("bad.swf", c.swf);
        QStringList args = c.request;
        args << swf;
        if (!c.request.isEmpty()) {
            args << "-o" << path("out.img");
        }
        const ToolRun run = runSwfExtract(args);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, 1);
        const QList<QByteArray> lines = run.err.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
        EXPECT_TRUE(lines[0].contains(swf.toUtf8())) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(c.says)) << lines[0].toStdString();
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(BadInput, ATruncatedFileListsTheImagesReadWholeAndFails) {
    for (const Compression compression :
         {Compression::None, Compression::Zlib, Compression::Lzma}) {
        // Two whole images, then a tag of noise that the cut ends inside.
        Bytes noise(5000);
        uint32_t state = 12345;
        for (uint8_t& byte : noise) {
            state = state * 1103515245 + 12345;
            byte = uint8_t(state >> 24);
        }
        SwfBuilder b;
        b.tag(21, defineBitsJpeg2(1, goodJpeg()));
        b.tag(20, defineBitsLossless(2, 5, gradientPicture(4, 4, 0)));
        b.tag(21, defineBitsJpeg2(3, noise)).end();
        Bytes swf = b.build(compression);
        swf.resize(swf.size() - 100);
        const QString file = writeSwf("cut.swf", swf);
        const ToolRun run = runSwfExtract({file});
        EXPECT_EQ(run.exitCode, 1) << int(compression);
        EXPECT_TRUE(run.out.contains(" [-j] 1 JPEG: ID(s) 1\r\n")) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(" [-p] 1 PNG: ID(s) 2\r\n")) << run.out.toStdString();
        EXPECT_FALSE(run.err.isEmpty());
        // What was read whole can still be extracted.
        EXPECT_EQ(runSwfExtract({"-j", "1", file, "-o", path("one.jpg")}).exitCode, 0);
    }
}

// The warning counts every byte after the compressed body, however few: the
// inflater's read-ahead must not swallow any.
TEST_F(BadInput, BytesAfterTheCompressedDataAreCountedExactly) {
    for (const size_t extra : {1, 7, 8, 9, 40}) {
        Bytes swf = oneImage(Compression::Zlib);
        swf.insert(swf.end(), extra, 'x');
        const ToolRun run = runSwfExtract({writeSwf("extra.swf", swf)});
        EXPECT_TRUE(run.err.contains(
            (std::to_string(extra) + " bytes follow the end of the compressed data").c_str()))
            << extra << ": " << run.err.toStdString();
    }
}

TEST_F(BadInput, AnIdDefinedTwiceIsListedOnceAndTheFirstDefinitionCounts) {
    const Bytes first = encodeJpeg(gradientPicture(8, 8, 1));
    const Bytes second = encodeJpeg(gradientPicture(16, 16, 2));
    SwfBuilder b;
    b.tag(21, defineBitsJpeg2(5, first)).tag(21, defineBitsJpeg2(5, second));
    b.tag(20, defineBitsLossless(5, 5, gradientPicture(4, 4, 0))).end();
    const QString swf = writeSwf("twice.swf", b.build(Compression::Zlib));
    const ToolRun listing = runSwfExtract({swf});
    EXPECT_TRUE(listing.out.endsWith(" [-j] 1 JPEG: ID(s) 5\r\n")) << listing.out.toStdString();
    ASSERT_EQ(runSwfExtract({"-j", "5", swf, "-o", path("five.jpg")}).exitCode, 0);
    EXPECT_EQ(readAll(path("five.jpg")), bytes(first));
}

TEST_F(BadInput, AnExistingOutputIsReplacedWholeAndAFolderIsRefused) {
    SwfBuilder b;
    b.tag(21, defineBitsJpeg2(1, goodJpeg())).end();
    const QString swf = writeSwf("one.swf", b.build(Compression::None));
    QFile old(path("out.jpg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();
    ASSERT_EQ(runSwfExtract({"-j", "1", swf, "-o", path("out.jpg")}).exitCode, 0);
    EXPECT_EQ(readAll(path("out.jpg")), bytes(goodJpeg()));

    QDir(dir.path()).mkdir("folder.jpg");
    const ToolRun run = runSwfExtract({"-j", "1", swf, "-o", path("folder.jpg")});
    EXPECT_EQ(run.exitCode, 1);
    const ToolRun missing = runSwfExtract({"-j", "1", swf, "-o", path("no/such/out.jpg")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("cannot write")) << missing.err.toStdString();
}

} // namespace
} // namespace pictavon::test
