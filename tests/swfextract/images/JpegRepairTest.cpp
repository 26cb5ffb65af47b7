// JPEG data as real files store it comes out as one valid JPEG stream.
#include "SwfFixture.h"

namespace pictavon::test {
namespace {

using namespace swfwriter;

Bytes cat(std::initializer_list<std::span<const uint8_t>> parts) {
    Bytes out;
    for (auto p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class JpegRepair : public SwfFixture {
protected:
    // Builds a one-picture file around `data` as id 3 and returns what `-j 3` writes for it; a
    // JPEGTables tag (code 8) is added only when `tags8` is non-empty, so an empty table tag
    // cannot be expressed here. Code 6 wraps the data as DefineBits, any other as DefineBitsJpeg2.
    QByteArray extract(uint16_t code, const Bytes& tags8, const Bytes& data) {
        SwfBuilder builder;
        if (!tags8.empty()) {
            builder.tag(8, tags8);
        }
        builder.tag(code, code == 6 ? defineBits(3, data) : defineBitsJpeg2(3, data));
        const QString swf = writeSwf("repair.swf", builder.end().build(Compression::Zlib));
        const ToolRun run = runSwfExtract({"-j", "3", swf, "-o", path("out.jpg")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return readAll(path("out.jpg"));
    }
};

// Each case gives the stream that must come out; a marker pair is dropped only where a segment
// could start.
TEST_F(JpegRepair, MarkerPairsAtSegmentBoundariesAreRemovedAndNothingElse) {
    const Bytes clean = encodeJpeg(gradientPicture(24, 16, 1));
    // Gives the repeated-SOI case: two SOIs, then the body, so exactly one SOI is dropped to get
    // back `clean`.
    const Bytes body(clean.begin() + 2, clean.end());  // without SOI
    const Bytes noEoi(clean.begin(), clean.end() - 2); // without EOI
    const Bytes soi{0xff, 0xd8}, eoi{0xff, 0xd9};
    // An APP segment whose content happens to hold FF D9 FF D8.
    const Bytes app{0xff, 0xe1, 0x00, 0x08, 0xff, 0xd9, 0xff, 0xd8, 0x00, 0x00};
    const Bytes withApp = cat({soi, app, body});

    struct Case {
        const char* name;
        Bytes data;
        Bytes expected;
    } cases[] = {
        {"erroneous header FF D9 FF D8 in front", cat({eoi, soi, clean}), clean},
        {"reversed header FF D8 FF D9 in front", cat({soi, eoi, clean}), clean},
        {"repeated SOI", cat({soi, soi, body}), clean},
        {"missing final EOI", noEoi, clean},
        {"FF D9 FF D8 inside an APP segment is kept", withApp, withApp},
        {"clean data is copied unchanged", clean, clean},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extract(21, {}, c.data), bytes(c.expected));
    }
}

TEST_F(JpegRepair, TablesAndImageStoredAsTwoStreamsBecomeOne) {
    const Bytes clean = encodeJpeg(gradientPicture(24, 16, 2));
    const SplitJpeg split = splitJpeg(clean);
    const QImage expected = rgba(decode(bytes(clean)));

    // The third case also puts a stray EOI and SOI in front of the tables; every way must join
    // into one stream.
    for (const QByteArray& out :
         {extract(21, {}, cat({split.tables, split.image})), // both streams in one tag
          extract(6, split.tables, split.image),             // DefineBits with JPEGTables
          extract(6, cat({Bytes{0xff, 0xd9, 0xff, 0xd8}, split.tables}), split.image)}) {
        EXPECT_TRUE(out.startsWith("\xff\xd8"));
        EXPECT_TRUE(out.endsWith("\xff\xd9"));
        // A second FF D8 would mean the tables' own SOI was left in place.
        EXPECT_EQ(out.count("\xff\xd8"), 1) << "one SOI";
        EXPECT_EQ(rgba(decode(out)), expected);
    }
}

// A DefineBits tag with no JPEGTables in the file is still listed as a JPEG, and its bytes are
// written unchanged with exit status 0; only a note on standard error tells of the missing tables.
TEST_F(JpegRepair, DefineBitsWithoutTablesIsWrittenFromItsOwnDataWithANote) {
    const Bytes clean = encodeJpeg(gradientPicture(8, 8, 5));
    SwfBuilder builder;
    builder.tag(6, defineBits(4, clean)).end();
    const QString swf = writeSwf("notables.swf", builder.build(Compression::None));
    EXPECT_TRUE(runSwfExtract({swf}).out.endsWith(" [-j] 1 JPEG: ID(s) 4\r\n"));
    const ToolRun run = runSwfExtract({"-j", "4", swf, "-o", path("own.jpg")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("without JPEGTables")) << run.err.toStdString();
    EXPECT_EQ(readAll(path("own.jpg")), bytes(clean));
}

} // namespace
} // namespace pictavon::test
