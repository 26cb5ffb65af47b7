// PNG and JPEG data stored in a file are written as they are, but when they
// will not decode that is said, with the reason, and the call fails: never a
// broken picture passed off as good, whichever way it is extracted.
#include "ExitStatus.h"
#include "PngFile.h"
#include "SwfFixture.h"

#include <sys/stat.h>
#include <zlib.h>

namespace pictavon::test {
namespace {

using namespace swfwriter;

Bytes goodPng() {
    return encodePng(gradientPicture(6, 5, 3), false);
}

Bytes goodJpeg() {
    return encodeJpeg(gradientPicture(16, 8, 4));
}

// Where the segment with `marker` starts in a JPEG stream (before its scan's data).
size_t segmentAt(const Bytes& jpeg, uint8_t marker) {
    for (size_t i = 2; i + 4 <= jpeg.size();) {
        if (jpeg[i + 1] == marker) {
            return i;
        }
        i += 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    }
    ADD_FAILURE() << "no segment " << int(marker);
    return 0;
}

Bytes withoutSegment(Bytes jpeg, uint8_t marker) {
    const size_t at = segmentAt(jpeg, marker);
    const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    jpeg.erase(jpeg.begin() + long(at), jpeg.begin() + long(at + 2 + length));
    return jpeg;
}

struct DamageCase {
    const char* name;
    uint16_t code;               // 6: DefineBits, 21: DefineBitsJPEG2
    std::optional<Bytes> tables; // a JPEGTables tag, when there is one
    Bytes data;
    const char* says; // a piece of the reason given
};

std::vector<DamageCase> damageCases() {
    Bytes badCrc = goodPng();
    badCrc[33 + 8 + 1] ^= 0x40; // inside the IDAT chunk's data
    Bytes cut = goodPng();
    cut.resize(33 + 8 + 5);
    Bytes noEnd = goodPng();
    noEnd.resize(noEnd.size() - 12);
    Bytes noHeader = goodPng();
    noHeader.erase(noHeader.begin() + 8, noHeader.begin() + 33);

    const SplitJpeg split = splitJpeg(goodJpeg());
    Bytes undefinedTable = goodJpeg();
    undefinedTable[segmentAt(undefinedTable, 0xda) + 6] = 0x22; // tables 2, never defined
    Bytes cutScan = goodJpeg();
    cutScan.resize(segmentAt(cutScan, 0xda) + 6);
    const Bytes garbage = {'n', 'o', 't', ' ', 't', 'a', 'b', 'l', 'e', 's', 0xff, 0xd9};
    const Bytes junkSegment = {0xff, 0xd8, 0xff, 0xdb, 0x00, 0x06, 'j', 'u', 'n', 'k', 0xff, 0xd9};
    // Four rows of 8 grey pixels, a filter byte and 8 samples each; the third
    // row's filter is none there is.
    Bytes badFilter;
    for (const uint8_t filter : {0, 1, 5, 0}) {
        badFilter.push_back(filter);
        badFilter.insert(badFilter.end(), 8, 0x40);
    }
    return {
        {"PNG declaring more pixels than are decoded, with a 21-byte IDAT",
         21,
         {},
         pngFile(65535, 65535, 8, 2, zlibCompress(Bytes(20, 0))),
         "its image data is too short for its picture"},
        {"PNG with a row of an unknown filter type",
         21,
         {},
         pngFile(8, 4, 8, 0, zlibCompress(badFilter)),
         "unknown filter type 5"},
        {"PNG with a bad checksum", 21, {}, badCrc, "chunk IDAT fails its checksum"},
        {"PNG cut inside a chunk", 21, {}, cut, "chunk IDAT runs past the end"},
        {"PNG without IEND", 21, {}, noEnd, "ends without an IEND chunk"},
        {"PNG without IHDR", 21, {}, noHeader, "does not start with an IHDR chunk"},
        {"JPEG with empty tables", 6, Bytes{}, split.image, "quantisation table 0"},
        {"JPEG with garbage for tables", 6, garbage, split.image, "quantisation table 0"},
        {"JPEG tables with a malformed segment", 6, junkSegment, split.image,
         "quantisation table is malformed"},
        {"JPEG without a frame header",
         21,
         {},
         withoutSegment(goodJpeg(), 0xc0),
         "before the frame header"},
        {"JPEG whose scan uses a table never defined",
         21,
         {},
         undefinedTable,
         "DC Huffman table 2"},
        {"JPEG cut short before its end", 21, {}, cutScan, "ends inside a segment"},
        {"DefineBits without tables in the file", 6, {}, split.image, "has no JPEG tables"},
    };
}

bool isPng(const Bytes& data) {
    return !data.empty() && data[0] == 0x89;
}

class EmbeddedDamage : public SwfFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(dir.path()).mkdir("run"));
        ASSERT_EQ(::chmod(QFile::encodeName(path("run")).constData(), 0700), 0);
    }
    QStringList runFolder() const { return {"SWFEXTRACT_RUN_DIR=" + path("run")}; }

    // The damaged picture as id 1, beside a sound one as id 2.
    QString write(const QString& name, const DamageCase& c) {
        SwfBuilder b;
        if (c.tables) {
            b.tag(8, *c.tables);
        }
        b.tag(c.code, c.code == 6 ? defineBits(1, c.data) : defineBitsJpeg2(1, c.data));
        b.tag(20, defineBitsLossless(2, 5, gradientPicture(4, 3, 1)));
        return writeSwf(name, b.end().build(Compression::Zlib));
    }

    // The picture was written, the status told it (`status`: a call's own, or
    // with -a the file's failure) and standard error said why.
    void expectWrittenAndReported(const ToolRun& run, const QString& out, const DamageCase& c,
                                  const char* how, int status = SWFEXTRACT_EXIT_WRITTEN_DAMAGED) {
        SCOPED_TRACE(how);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, status) << run.err.toStdString();
        const QByteArray kind =
            isPng(c.data) ? "the embedded PNG is damaged: " : "the embedded JPEG is damaged: ";
        EXPECT_TRUE(run.err.contains(kind)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        const QByteArray written = readAll(out);
        EXPECT_FALSE(written.isEmpty());
        EXPECT_TRUE(decode(written).isNull()) << "a picture called damaged decodes";
        if (kind.contains("PNG")) {
            EXPECT_EQ(written, bytes(c.data)) << "not the bytes the file holds";
        }
    }
};

TEST_F(EmbeddedDamage, IsWrittenAndReportedByEveryWayOfExtracting) {
    const std::vector<DamageCase> cases = damageCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const DamageCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString swf = write(QString("case%1.swf").arg(i), c);
        const bool png = isPng(c.data);
        const QString flag = png ? "-p" : "-j";
        const QString extension = png ? "png" : "jpg";

        const QString one = path("one." + extension);
        expectWrittenAndReported(runSwfExtract({flag, "1", swf, "-o", one}), one, c, "one call");

        // A listing into a run folder still lists it but makes no entry for
        // it, so that its call is made by the full tool, which says what is wrong.
        const ToolRun listing = runSwfExtract({swf}, runFolder());
        EXPECT_EQ(listing.exitCode, 0) << listing.err.toStdString();
        EXPECT_TRUE(listing.out.contains("ID(s) 1")) << listing.out.toStdString();
        EXPECT_EQ(QDir(path("run")).entryList(QDir::Files).size(), 1) << "an entry for id 2 only";
        const QString called = path("called." + extension);
        expectWrittenAndReported(runSwfExtract({flag, "1", swf, "-o", called}, runFolder()), called,
                                 c, "a call after a listing into a run folder");
        EXPECT_EQ(runSwfExtract({"-p", "2", swf, "-o", path("two.png")}, runFolder()).exitCode, 0);

        const QString all = path(QString("all%1").arg(i));
        QDir(dir.path()).mkdir(QString("all%1").arg(i));
        const ToolRun every = runSwfExtract({"-a", swf, "-o", all});
        expectWrittenAndReported(every, all + QString("/case%1_1.").arg(i) + extension, c, "-a",
                                 SWFEXTRACT_EXIT_FAILED);
        EXPECT_TRUE(every.err.contains("image 1: ")) << every.err.toStdString();
        EXPECT_FALSE(decode(readAll(all + QString("/case%1_2.png").arg(i))).isNull());
    }

    // Many files at once: each such file failed, with its reason, and its
    // pictures are all there.
    QDir(dir.path()).mkdir("archive");
    const ToolRun archive = runSwfExtract(
        {"-a", "--flat", "--manifest", path("manifest.jsonl"), dir.path(), "-o", path("archive")});
    EXPECT_EQ(archive.exitCode, 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QString base = QString("case%1").arg(i);
        EXPECT_TRUE(archive.err.contains(QString(base + ".swf: image 1: the embedded ").toUtf8()))
            << archive.err.toStdString();
        EXPECT_EQ(QDir(path("archive")).entryList({base + "_*"}).size(), 2);
    }
}

// With --nested, a PNG, JPEG or GIF file a DefineBinaryData tag carries gets
// the same check and the same report as picture data in a bitmap tag: written
// as it is, and its file fails with the reason.
TEST_F(EmbeddedDamage, APictureFileInBinaryDataIsCheckedAlike) {
    std::vector<std::pair<DamageCase, const char*>> cases;
    for (const DamageCase& c : damageCases()) {
        if (c.code == 21 && !c.tables) {
            cases.emplace_back(c, isPng(c.data) ? "PNG" : "JPEG");
        }
    }
    const Bytes gif = encodeGif(palettePicture(5, 5, 4));
    const Bytes cutGif(gif.begin(), gif.end() - 6);
    // The header, the screen and its colour table only.
    const size_t colours = (gif[10] & 0x80) ? size_t(3) << ((gif[10] & 7) + 1) : 0;
    Bytes noPicture(gif.begin(), gif.begin() + long(13 + colours));
    noPicture.push_back(0x3b);
    cases.emplace_back(DamageCase{"GIF cut short", 87, {}, cutGif, "Failed to read"}, "GIF");
    cases.emplace_back(DamageCase{"GIF without a picture", 87, {}, noPicture, "no picture"}, "GIF");
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [c, kind] = cases[i];
        SCOPED_TRACE(c.name);
        const QString swf =
            writeSwf(QString("nested%1.swf").arg(i),
                     SwfBuilder()
                         .tag(87, defineBinaryData(7, c.data))
                         .tag(20, defineBitsLossless(2, 5, gradientPicture(4, 3, 1)))
                         .end()
                         .build(Compression::Zlib));
        const QString out = path(QString("nested%1").arg(i));
        const ToolRun run = runSwfExtract({"-a", "--nested", swf, "-o", out});
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString("the embedded %1 is damaged: ").arg(kind).toUtf8()))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        const QString extension = kind == QString("PNG")   ? "png"
                                  : kind == QString("GIF") ? "gif"
                                                           : "jpg";
        EXPECT_EQ(readAll(out + QString("/nested%1_bin7.").arg(i) + extension), bytes(c.data));
        EXPECT_FALSE(decode(readAll(out + QString("/nested%1_2.png").arg(i))).isNull());
    }
}

// PNG data larger than the pictures decoded is still checked by its data:
// whole, it is written as stored and nothing is said.
TEST_F(EmbeddedDamage, APngLargerThanWhatIsDecodedButWholeIsWrittenAsStored) {
    // 12000 x 12000 one-bit grey pixels: rows of a filter byte and 1500 bytes.
    const Bytes png = pngFile(12000, 12000, 1, 0, zlibCompress(Bytes(1501 * 12000, 0), 9));
    const QString swf = writeSwf(
        "large.swf", SwfBuilder().tag(21, defineBitsJpeg2(1, png)).end().build(Compression::None));
    const ToolRun run = runSwfExtract({"-p", "1", swf, "-o", path("large.png")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(readAll(path("large.png")), bytes(png));
}

// A lossless picture of 16 x 16 in four colours, as the tag holds it
// uncompressed: an RGB palette, then rows of indices.
struct PalettePicture {
    Bytes data;
    QImage image;
};

PalettePicture palettePicture16() {
    const uint8_t colours[4][3] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {250, 250, 0}};
    PalettePicture p{{}, QImage(16, 16, QImage::Format_RGBA8888)};
    for (const auto& colour : colours) {
        p.data.insert(p.data.end(), colour, colour + 3);
    }
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int index = (x / 4 + y / 3) % 4;
            p.data.push_back(uint8_t(index));
            p.image.setPixel(x, y,
                             qRgba(colours[index][0], colours[index][1], colours[index][2], 255));
        }
    }
    return p;
}

// `data` deflated as a zlib stream up to the end of a block, with no last
// block and no checksum after it.
Bytes deflatedWithoutEnd(const Bytes& data) {
    z_stream z{};
    deflateInit(&z, 6);
    Bytes out(compressBound(uLong(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// A DefineBitsLossless tag in the palette format around a given stream.
Bytes paletteLossless(uint16_t id, const Bytes& stream) {
    Bytes body = {uint8_t(id), uint8_t(id >> 8), 3, 16, 0, 16, 0, 3};
    body.insert(body.end(), stream.begin(), stream.end());
    return body;
}

// A lossless picture whose compressed data is damaged past its pixels: the
// pixels are written, and the call fails saying the data is damaged, whichever
// way it is extracted.
TEST_F(EmbeddedDamage, LosslessPixelsAreWrittenAndDamagePastThemReported) {
    const PalettePicture picture = palettePicture16();
    Bytes badChecksum = zlibCompress(picture.data);
    badChecksum.back() ^= 0x01;
    Bytes brokenBlock = deflatedWithoutEnd(picture.data);
    brokenBlock.push_back(0x07); // a last block of the reserved type
    brokenBlock.insert(brokenBlock.end(), 8, 0);
    const struct {
        const char* name;
        Bytes stream;
        const char* says;
    } cases[] = {
        {"a checksum that fails", badChecksum, "fails its checksum"},
        // Found by an inflater that decodes ahead before the pixels are asked for.
        {"a broken block just past the pixels", brokenBlock, "is not valid past the pixels"},
        {"cut short after the pixels", deflatedWithoutEnd(picture.data),
         "is cut short after the pixels"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        SwfBuilder b;
        b.tag(20, paletteLossless(1, c.stream));
        b.tag(20, defineBitsLossless(2, 5, gradientPicture(4, 3, 1)));
        const QString swf =
            writeSwf(QString("lossless%1.swf").arg(i), b.end().build(Compression::Zlib));
        const QString reason =
            QString("the picture's data is damaged: the compressed pixel data ") + c.says;
        const auto expectWritten = [&](const ToolRun& run, const QString& out, const char* how,
                                       int status = SWFEXTRACT_EXIT_WRITTEN_DAMAGED) {
            SCOPED_TRACE(how);
            EXPECT_EQ(run.exitCode, status) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(reason.toUtf8())) << run.err.toStdString();
            EXPECT_EQ(rgba(decode(readAll(out))), picture.image) << "not the picture's pixels";
        };

        const QString one = path("one.png");
        expectWritten(runSwfExtract({"-p", "1", swf, "-o", one}), one, "one call");

        const ToolRun listing = runSwfExtract({swf}, runFolder());
        EXPECT_EQ(listing.exitCode, 0) << listing.err.toStdString();
        EXPECT_TRUE(listing.out.contains("2 PNGs: ID(s) 1, 2")) << listing.out.toStdString();
        EXPECT_EQ(QDir(path("run")).entryList(QDir::Files).size(), 1) << "an entry for id 2 only";
        const QString called = path("called.png");
        expectWritten(runSwfExtract({"-p", "1", swf, "-o", called}, runFolder()), called,
                      "a call after a listing into a run folder");
        EXPECT_EQ(runSwfExtract({"-p", "2", swf, "-o", path("two.png")}, runFolder()).exitCode, 0);

        const QString all = path(QString("all%1").arg(i));
        QDir(dir.path()).mkdir(QString("all%1").arg(i));
        const ToolRun every = runSwfExtract({"-a", swf, "-o", all});
        expectWritten(every, all + QString("/lossless%1_1.png").arg(i), "-a",
                      SWFEXTRACT_EXIT_FAILED);
        EXPECT_TRUE(every.err.contains("image 1: ")) << every.err.toStdString();
        EXPECT_FALSE(decode(readAll(all + QString("/lossless%1_2.png").arg(i))).isNull());
    }
}

TEST_F(EmbeddedDamage, SoundDataIsNeverCalledDamaged) {
    Bytes trailing = goodPng(); // bytes after the end are never read
    trailing.insert(trailing.end(), {0, 1, 2, 3});
    // Each scan of a progressive JPEG brings its own Huffman tables, and a
    // refining DC scan uses none.
    const Bytes progressive = encodeJpeg(gradientPicture(24, 16, 7), 80, true);
    const SplitJpeg split = splitJpeg(progressive);
    struct Sound {
        const char* name;
        Bytes swf;
        QStringList call;
    } cases[] = {
        {"a PNG with bytes after its end",
         SwfBuilder().tag(21, defineBitsJpeg2(1, trailing)).end().build(Compression::None),
         {"-p", "1"}},
        {"a progressive JPEG",
         SwfBuilder().tag(21, defineBitsJpeg2(1, progressive)).end().build(Compression::None),
         {"-j", "1"}},
        {"a progressive JPEG with its tables apart",
         SwfBuilder()
             .tag(8, split.tables)
             .tag(6, defineBits(1, split.image))
             .end()
             .build(Compression::None),
         {"-j", "1"}},
        {"a lossless picture whose data holds more than its pixels",
         SwfBuilder()
             .tag(20, paletteLossless(1,
                                      [] {
                                          Bytes more = palettePicture16().data;
                                          more.insert(more.end(), 100, 1);
                                          return zlibCompress(more);
                                      }()))
             .end()
             .build(Compression::None),
         {"-p", "1"}},
        {"a progressive JPEG with an alpha plane",
         SwfBuilder()
             .tag(35, defineBitsJpeg3(1, progressive, Bytes(24 * 16, 0x80)))
             .end()
             .build(Compression::None),
         {"-p", "1"}},
    };
    for (const Sound& c : cases) {
        SCOPED_TRACE(c.name);
        const QString swf = writeSwf("sound.swf", c.swf);
        const ToolRun run = runSwfExtract(c.call + QStringList{swf, "-o", path("out")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        EXPECT_FALSE(decode(readAll(path("out"))).isNull());
    }
}

} // namespace
} // namespace pictavon::test
