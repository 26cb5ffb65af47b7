// --nested: movies inside DefineBinaryData tags are read as movies of their
// own, picture files there are written as they are, and every bound holds.
#include "Catalog.h"
#include "PictureMaker.h"
#include "SwfFile.h"
#include "SwfFixture.h"
#include "ToolContext.h"

#include <atomic>
#include <thread>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace pictavon::test {
namespace {

using namespace swfwriter;

Bytes lossless(uint16_t id, uint32_t seed) {
    return defineBitsLossless(id, 5, gradientPicture(4, 3, seed));
}

// A movie with picture `id` and, when given, `inner` in DefineBinaryData `binId`.
Bytes movie(uint16_t id, Compression compression, const Bytes& inner = {}, uint16_t binId = 0) {
    SwfBuilder b;
    b.tag(20, lossless(id, id));
    if (!inner.empty()) {
        b.tag(87, defineBinaryData(binId, inner), true);
    }
    return b.end().build(compression);
}

using Nested = SwfFixture;

// A name given to a picture file inside a movie is one of the run's names:
// where a folder the run mirrors has it, the picture gives way.
TEST_F(Nested, APictureFileInsideGivesWayToAMirroredFolder) {
    const Bytes png = encodePng(gradientPicture(5, 5, 7), true);
    const QString swf = writeSwf("a.swf", SwfBuilder()
                                              .tag(20, lossless(3, 3))
                                              .tag(87, defineBinaryData(7, png))
                                              .end()
                                              .build(Compression::Zlib));
    QDir().mkpath(path("a_bin7.png"));
    writeSwf("a_bin7.png/f.swf", movie(1, Compression::Zlib));
    const QString out = path("out");
    for (const QStringList& order :
         {QStringList{swf, path("a_bin7.png")}, QStringList{path("a_bin7.png"), swf}}) {
        for (const QString jobs : {"1", "2"}) {
            QDir(out).removeRecursively();
            const ToolRun run = runSwfExtract(QStringList{"-a", "--nested", "-J", jobs} + order +
                                              QStringList{"-o", out});
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(filesBelow(out),
                      QStringList({"a_3.png", "a_bin7 (2).png", "a_bin7.png/f/f_1.png"}));
            EXPECT_EQ(readAll(out + "/a_bin7 (2).png"), bytes(png));
        }
    }
}

// A file whose own pictures' names fit: those of the movies inside it are cut
// to the longest file name at their file's name, keeping the ids whole.
TEST_F(Nested, NamesOfPicturesInsideAreFittedToTheLongestFileName) {
    const QString base = "x" + QString(124, QChar(0xe9)); // 249 bytes; the pictures BASE_3.png
    const Bytes inner = movie(1, Compression::Zlib);
    const QString swf = writeSwf(base + ".swf", SwfBuilder()
                                                    .tag(20, lossless(3, 3))
                                                    .tag(87, defineBinaryData(7, inner))
                                                    .end()
                                                    .build(Compression::Zlib));
    const QString out = path("out");
    const ToolRun run = runSwfExtract({"-a", "--nested", swf, "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList names = filesBelow(out);
    ASSERT_EQ(names.size(), 2);
    ASSERT_TRUE(names.removeOne(base + "_3.png"));
    const QByteArray nested = QFile::encodeName(names[0]);
    EXPECT_EQ(nested.size(), 254); // the cut falls between the bytes of a character
    EXPECT_TRUE(names[0].endsWith(QChar(0xe9) + QString("_bin7_1.png"))) << nested.toStdString();
    EXPECT_EQ(rgba(decode(readAll(out + "/" + names[0]))), rgba(toImage(gradientPicture(4, 3, 1))));
}

TEST_F(Nested, MoviesInsideMoviesAndPictureFilesAreWrittenUnderTheirChain) {
    const Bytes zws = movie(1, Compression::Lzma);
    const Bytes cws = movie(2, Compression::Zlib, zws, 10);
    const Bytes png = encodePng(gradientPicture(5, 5, 7), true);
    const Bytes gif = encodeGif(palettePicture(5, 5, 4));
    const Bytes noise = {'n', 'o', 'i', 's', 'e'};
    const QString swf = writeSwf("m.swf", SwfBuilder()
                                              .tag(20, lossless(3, 3))
                                              .tag(87, defineBinaryData(20, cws))
                                              .tag(87, defineBinaryData(30, png))
                                              .tag(87, defineBinaryData(31, gif))
                                              .tag(87, defineBinaryData(32, noise))
                                              .end()
                                              .build(Compression::Zlib));
    const QString out = path("out");
    const QString manifest = path("m.jsonl");
    const ToolRun run = runSwfExtract({"-a", "--nested", "--manifest", manifest, swf, "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(filesBelow(out), QStringList({"m_3.png", "m_bin20_2.png", "m_bin20_bin10_1.png",
                                            "m_bin30.png", "m_bin31.gif"}));
    EXPECT_EQ(readAll(out + "/m_bin30.png"), bytes(png));
    EXPECT_EQ(readAll(out + "/m_bin31.gif"), bytes(gif));
    EXPECT_EQ(rgba(decode(readAll(out + "/m_bin20_bin10_1.png"))),
              rgba(toImage(gradientPicture(4, 3, 1))));
    QMap<QString, QJsonArray> containers;
    for (const QByteArray& line : readAll(manifest).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.contains("output")) {
            containers[QFileInfo(o["output"].toString()).fileName()] = o["container"].toArray();
        }
    }
    EXPECT_EQ(containers["m_bin20_bin10_1.png"], QJsonArray({20, 10}));
    EXPECT_EQ(containers["m_bin20_2.png"], QJsonArray({20}));
    EXPECT_EQ(containers["m_bin30.png"], QJsonArray());
    EXPECT_EQ(containers["m_3.png"], QJsonArray());

    // The JSON listing gives them under their container; without --nested, as ever.
    const ToolRun listing = runSwfExtract({"--json", "--nested", swf});
    ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
    const QJsonArray nested = QJsonDocument::fromJson(listing.out)["nested"].toArray();
    ASSERT_EQ(nested.size(), 3);
    EXPECT_EQ(nested[0]["kind"].toString(), "swf");
    EXPECT_EQ(nested[0]["images"][0]["id"].toInt(), 2);
    EXPECT_EQ(nested[0]["nested"][0]["id"].toInt(), 10);
    EXPECT_EQ(nested[0]["nested"][0]["images"][0]["id"].toInt(), 1);
    EXPECT_EQ(nested[1]["kind"].toString(), "png");
    EXPECT_EQ(nested[2]["kind"].toString(), "gif");
    EXPECT_FALSE(
        QJsonDocument::fromJson(runSwfExtract({"--json", swf}).out).object().contains("nested"));
    QDir(out).removeRecursively();
    ASSERT_EQ(runSwfExtract({"-a", swf, "-o", out}).exitCode, 0);
    EXPECT_EQ(filesBelow(out), QStringList({"m_3.png"}));
}

TEST_F(Nested, ABombOrTooDeepANestingIsRefusedAndTheRestWritten) {
    struct Case {
        const char* what;
        Bytes swf;
        QStringList expected;
        const char* reason;
    };
    // Declares 3 GiB once decompressed, in a few bytes.
    const Bytes bomb =
        SwfBuilder().tag(20, lossless(2, 2)).end().build(Compression::Zlib, 10, int64_t(3) << 30);
    Bytes deep = movie(5, Compression::Zlib);
    for (uint16_t level = 4; level >= 1; --level) {
        deep = movie(level, level % 2 ? Compression::Lzma : Compression::Zlib, deep,
                     uint16_t(level * 10));
    }
    const QList<Case> cases = {
        {"a bomb",
         movie(1, Compression::Zlib, bomb, 9),
         {"m_1.png"},
         "binary data 9: its header declares 3221225472 bytes"},
        {"five movies deep",
         movie(0, Compression::Zlib, deep, 7),
         {"m_0.png", "m_bin7_1.png", "m_bin7_bin10_2.png", "m_bin7_bin10_bin20_3.png",
          "m_bin7_bin10_bin20_bin30_4.png"},
         "binary data 7 > 10 > 20 > 30 > 40: nested deeper than 4"},
    };
    for (const Case& c : cases) {
        const QString out = path("out");
        QDir(out).removeRecursively();
        const QString swf = writeSwf("m.swf", c.swf);
        const ToolRun run = runSwfExtract({"-a", "--nested", swf, "-o", out});
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_TRUE(run.err.contains(c.reason)) << c.what << ": " << run.err.toStdString();
        EXPECT_EQ(filesBelow(out), c.expected) << c.what;
        const ToolRun listing = runSwfExtract({"--json", "--nested", swf});
        EXPECT_EQ(listing.exitCode, 1) << c.what;
        EXPECT_TRUE(listing.err.contains(c.reason)) << c.what;
        EXPECT_TRUE(listing.out.contains("\"refused\": \"")) << c.what;
    }
}

// What a nested reading holds (the DefineBinaryData tag, and what a movie
// inside decompresses to) is charged to the budget its pictures are made in
// (the run's one budget): a reading waits while other readings hold it all,
// and pictures are still made inside.
TEST_F(Nested, TheMoviesAReadingHoldsAreChargedToItsBudget) {
    const Bytes inner = movie(2, Compression::Zlib);
    const Bytes outer = movie(1, Compression::Zlib, inner, 20);
    const std::string file = writeSwf("m.swf", outer).toStdString();
    swf::Limits limits;
    limits.heldMovieBytes = 1000;
    const swf::ToolContext context(limits, std::nullopt);
    swf::MemoryBudget& budget = context.budget();

    class CountingSink final : public swf::PictureSink {
    public:
        std::atomic<int> pictures = 0;
        void made(const swf::ImageInfo&, const swf::Picture&) override { ++pictures; }
        void failed(const swf::ImageInfo&, const std::string&) override {}
    } sink;
    budget.hold(limits.heldMovieBytes); // another reading holds it all
    std::atomic<bool> done = false;
    swf::Catalog catalog;
    std::thread reading([&] {
        swf::SwfFile swf(file, limits);
        catalog = swf::readCatalogAndMake(swf, sink, 2, true, true, context);
        done = true;
    });
    while (budget.waitingToHold() != 1 && !done) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(done);
    budget.release(limits.heldMovieBytes);
    reading.join();
    ASSERT_EQ(catalog.nested.size(), 1u);
    EXPECT_EQ(catalog.nested[0].images.size(), 1u);
    EXPECT_EQ(sink.pictures, 2);
    EXPECT_EQ(budget.held(), 0u);
}

// A movie held in memory uncompressed is read in place: its tag bodies are
// the bytes it is held in, never a second copy.
TEST_F(Nested, AnUncompressedMovieInMemoryIsReadInPlace) {
    const Bytes bytes = movie(1, Compression::None, Bytes(1000, 7), 20);
    swf::SwfFile file(std::span<const uint8_t>(bytes.data(), bytes.size()), swf::Limits{});
    swf::Tag tag;
    int tags = 0;
    while (file.next(tag, [](uint16_t) { return true; })) {
        ++tags;
        EXPECT_GE(tag.body.data(), bytes.data());
        EXPECT_LE(tag.body.data() + tag.body.size(), bytes.data() + bytes.size());
    }
    EXPECT_EQ(tags, 2);
    EXPECT_EQ(file.checkRemainder(), "");
}

TEST_F(Nested, NestedGoesWithAllOrJsonOnly) {
    const QString swf = writeSwf("m.swf", movie(1, Compression::None));
    for (const QStringList& args :
         {QStringList{"--nested", swf}, QStringList{"--nested", "-p", "1", swf, "-o", path("x")}}) {
        const ToolRun run = runSwfExtract(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains("--nested")) << run.err.toStdString();
    }
}

} // namespace
} // namespace pictavon::test
