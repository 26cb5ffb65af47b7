// The names a movie links to its pictures (SymbolClass, ExportAssets): in the
// JSON listing, in the manifest and, with --name-by-symbol, in file names.
#include "SwfFixture.h"

#include <QFileInfo>

#include "ExtractAll.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>

namespace pictavon::test {
namespace {

using namespace swfwriter;

const std::string kLongName(300, 'n');

Bytes lossless(uint16_t id, uint32_t seed) {
    return defineBitsLossless(id, 5, gradientPicture(4, 3, seed));
}

// Pictures 1 to 6 and names for them, for the movie itself (SymbolClass id 0)
// and for id 9, which is no picture. With `names` false, the same movie
// without the name tags.
Bytes namedMovie(bool names = true) {
    SwfBuilder b;
    if (names) {
        b.tag(56, nameTag({{1, "logo"}, {2, "a/b"}, {9, "Shape"}}));
    }
    for (uint16_t id = 1; id <= 6; ++id) {
        b.tag(20, lossless(id, id));
    }
    if (names) {
        b.tag(76, nameTag({{0, "Main"},
                           {2, "logo"},
                           {3, kLongName},
                           {1, "logo"},
                           {1, "gfx.Logo"},
                           {4, ".."},
                           {5, "caf\xe9\x01x"}}));
    }
    return b.end().build(Compression::Zlib);
}

QStringList strings(const QJsonValue& array) {
    QStringList out;
    for (const QJsonValue& v : array.toArray()) {
        out << v.toString();
    }
    return out;
}

using LinkedNames = SwfFixture;

TEST_F(LinkedNames, JsonListingGivesEachPictureItsNamesAndThePlainListingStaysAsItWas) {
    const QString named = writeSwf("named.swf", namedMovie());
    const ToolRun run = runSwfExtract({"--json", named});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error{};
    const QJsonArray images = QJsonDocument::fromJson(run.out, &error)["images"].toArray();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    ASSERT_EQ(images.size(), 6);
    const QList<QStringList> expected = {{"logo", "gfx.Logo"},
                                         {"a/b", "logo"},
                                         {QString::fromStdString(kLongName)},
                                         {".."},
                                         {QString::fromUtf8("caf\xef\xbf\xbd\x01x")},
                                         {}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(strings(images[i]["names"]), expected[i]) << i;
        // Only a name that is not UTF-8 has its bytes given too.
        EXPECT_EQ(images[i].toObject().contains("names_hex"), i == 4) << i;
    }
    EXPECT_EQ(strings(images[4]["names_hex"]), QStringList{"636166e90178"});

    // The listing the window reads is the same, byte for byte, with or without names.
    const QString plain = writeSwf("plain.swf", namedMovie(false));
    const ToolRun withNames = runSwfExtract({named});
    const ToolRun without = runSwfExtract({plain});
    EXPECT_EQ(withNames.out, QByteArray(without.out).replace("plain.swf", "named.swf"));
    EXPECT_EQ(withNames.out.count("\r\n"), 2);
    EXPECT_TRUE(withNames.err.isEmpty()) << withNames.err.toStdString();
}

TEST_F(LinkedNames, ADamagedNameTagKeepsTheNamesBeforeTheDamageAndSaysSo) {
    Bytes cut = nameTag({{1, "first"}, {2, "second"}});
    cut.resize(cut.size() - 3); // the second name loses its end
    const QString swf = writeSwf("cut.swf", SwfBuilder()
                                                .tag(20, lossless(1, 1))
                                                .tag(20, lossless(2, 2))
                                                .tag(76, cut)
                                                .end()
                                                .build(Compression::None));
    const ToolRun run = runSwfExtract({"--json", swf});
    EXPECT_EQ(run.exitCode, 0);
    const QJsonDocument listing = QJsonDocument::fromJson(run.out);
    EXPECT_EQ(strings(listing["images"][0]["names"]), QStringList{"first"});
    EXPECT_EQ(strings(listing["images"][1]["names"]), QStringList{});
    EXPECT_TRUE(listing["warnings"][0].toString().contains("SymbolClass")) << run.out.data();
}

TEST_F(LinkedNames, ManifestRecordsTheNames) {
    const QString swf = writeSwf("named.swf", namedMovie());
    const QString manifest = path("m.jsonl");
    const ToolRun run = runSwfExtract({"-a", "--manifest", manifest, swf, "-o", path("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QMap<int, QStringList> names;
    for (const QByteArray& line : readAll(manifest).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.contains("id")) {
            EXPECT_EQ(o.contains("names"), o["id"].toInt() != 6) << line.toStdString();
            names[o["id"].toInt()] = strings(o["names"]);
        }
    }
    EXPECT_EQ(names.size(), 6);
    EXPECT_EQ(names[1], QStringList({"logo", "gfx.Logo"}));
    EXPECT_EQ(names[2], QStringList({"a/b", "logo"}));
}

TEST_F(LinkedNames, NameBySymbolNamesFilesAfterTheFirstNameMadeSafe) {
    const QString swf = writeSwf("m.swf", namedMovie());
    const QString out = path("out");
    const ToolRun run = runSwfExtract({"-a", "--name-by-symbol", swf, "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    std::vector<std::string> written; // as bytes: one name is not UTF-8
    for (const auto& entry : std::filesystem::directory_iterator(out.toStdString())) {
        written.push_back(entry.path().filename().string());
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, std::vector<std::string>({"m_1_logo.png", "m_2_a_b.png",
                                                 "m_3_" + std::string(100, 'n') + ".png",
                                                 "m_4__..png", "m_5_caf\xe9_x.png", "m_6.png"}));
    // Without the option, the names are as ever.
    const ToolRun plain = runSwfExtract({"-a", swf, "-o", path("plain")});
    EXPECT_EQ(filesBelow(path("plain")).size(), 6);
    EXPECT_TRUE(filesBelow(path("plain")).contains("m_1.png"));
    std::filesystem::remove_all(out.toStdString()); // Qt cannot name the file that is not UTF-8
}

TEST(SafeNamePart, KeepsNamesFitForAFileName) {
    struct Case {
        std::string name;
        size_t room;
        std::string expected;
    };
    const Case cases[] = {
        {"gfx.Logo", 255, "gfx.Logo"},
        {"a/b\\c", 255, "a_b\\c"},
        {std::string("x\0y\ny\x7f", 6), 255, "x_y_y_"},
        {".hidden", 255, "_hidden"},
        {"..", 255, "_."},
        {"", 255, ""},
        {std::string(300, 'n'), 255, std::string(100, 'n')},
        {"\xc3\xa9\xc3\xa9", 3, "\xc3\xa9"}, // never half a character
        {"\xe9t\xe9", 2, "\xe9t"},           // a stray byte counts alone
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(swf::safeNamePart(c.name, c.room), c.expected) << c.name;
    }
    // A name never makes a file name longer than the system takes.
    swf::ImageInfo image;
    image.id = 7;
    image.kind = swf::ImageKind::Png;
    EXPECT_EQ(swf::pictureName(std::string(247, 'b'), image, {"long"}).size(), 255u);
    EXPECT_EQ(swf::pictureName(std::string(248, 'b'), image, {"x"}),
              std::string(248, 'b') + "_7.png");
}

// In one folder, bases where one is the other followed by _ID or _ID_... could
// give the same file name once pictures carry names: a.swf's picture 1 named
// "b_2" and a_1_b.swf's picture 2 would both be a_1_b_2.png.
TEST_F(LinkedNames, NamesOfDifferentFilesNeverMeet) {
    const QString a = writeSwf("a.swf", SwfBuilder()
                                            .tag(20, lossless(1, 1))
                                            .tag(76, nameTag({{1, "b_2"}}))
                                            .end()
                                            .build(Compression::None));
    const QString b =
        writeSwf("a_1_b.swf", SwfBuilder().tag(20, lossless(2, 2)).end().build(Compression::None));
    const QString out = path("out");
    for (const QStringList& order : {QStringList{a, b}, QStringList{b, a}}) {
        QDir(out).removeRecursively();
        const ToolRun run = runSwfExtract(QStringList{"-a", "--flat", "--name-by-symbol"} + order +
                                          QStringList{"-o", out});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(filesBelow(out), QStringList({"a_1_b_2 (2).png", "a_1_b_2.png"}))
            << order.join(' ').toStdString();
    }
    // Without names the same files keep the names they always had.
    QDir(out).removeRecursively();
    ASSERT_EQ(runSwfExtract({"-a", "--flat", a, b, "-o", out}).exitCode, 0);
    EXPECT_EQ(filesBelow(out), QStringList({"a_1.png", "a_1_b_2.png"}));
}

// Every file below `folder` with the SHA-256 of its bytes.
QStringList filesWithDigests(const QString& folder) {
    QStringList files;
    for (const QString& name : filesBelow(folder)) {
        files << name + " " +
                     QCryptographicHash::hash(readAll(folder + "/" + name),
                                              QCryptographicHash::Sha256)
                         .toHex();
    }
    return files;
}

// Two files whose names given while writing meet in one folder: the first in
// command-line order keeps the name, whatever -J, and N shard runs together
// write what the whole run writes.
TEST_F(LinkedNames, NamesThatMeetGoByTheOrderOfTheRunWhateverTheWorkersAndShards) {
    // With -J 2 the second file, the larger, is taken first, and its picture
    // comes first in it, while a.swf's comes after many others: written as
    // they come, the second file's would take the name.
    const auto many = [](SwfBuilder b, uint16_t count) {
        for (uint16_t id = 100; id < 100 + count; ++id) {
            b.tag(20, defineBitsLossless(id, 5, gradientPicture(64, 64, id)));
        }
        return b;
    };
    const Bytes inner = SwfBuilder().tag(20, lossless(3, 3)).end().build(Compression::None);
    const Bytes other = SwfBuilder().tag(20, lossless(3, 4)).end().build(Compression::None);
    const Bytes twice =
        SwfBuilder().tag(87, defineBinaryData(2, inner), true).end().build(Compression::None);
    struct Case {
        const char* option;
        Bytes first; // a.swf
        QString secondName;
        Bytes second; // whose picture wants the name of one of a.swf's
        QString met;  // that name
        Bytes firstPicture;
    };
    const QList<Case> cases = {
        {"--name-by-symbol",
         many(SwfBuilder(), 40)
             .tag(20, lossless(1, 1))
             .tag(76, nameTag({{1, "2_z"}}))
             .end()
             .build(Compression::None),
         "a_1.swf",
         many(SwfBuilder().tag(20, lossless(2, 2)), 80)
             .tag(76, nameTag({{2, "z"}}))
             .end()
             .build(Compression::None),
         "a_1_2_z", encodePng(gradientPicture(4, 3, 1), false)},
        {"--nested",
         many(SwfBuilder(), 40)
             .tag(87, defineBinaryData(1, twice), true)
             .end()
             .build(Compression::None),
         "a_bin1.swf",
         many(SwfBuilder().tag(87, defineBinaryData(2, other), true), 80)
             .end()
             .build(Compression::None),
         "a_bin1_bin2_3", encodePng(gradientPicture(4, 3, 3), false)},
    };
    for (const Case& c : cases) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        const QString a = writeSwf("a.swf", c.first);
        const QString b = writeSwf(c.secondName, c.second);
        const QStringList options = {"-a", "--flat", c.option, a, b};
        const QString whole = path("whole");
        QDir(whole).removeRecursively();
        ASSERT_EQ(runSwfExtract(options + QStringList{"-J", "1", "-o", whole}).exitCode, 0);
        const QStringList expected = filesWithDigests(whole);
        EXPECT_TRUE(QFile::exists(whole + "/" + c.met + " (2).png")) << c.option;
        EXPECT_EQ(rgba(decode(readAll(whole + "/" + c.met + ".png"))),
                  rgba(decode(bytes(c.firstPicture))))
            << c.option;
        const QString out = path("out");
        for (const QString jobs : {"2", "2", "2"}) {
            QDir(out).removeRecursively();
            ASSERT_EQ(runSwfExtract(options + QStringList{"-J", jobs, "-o", out}).exitCode, 0);
            EXPECT_EQ(filesWithDigests(out), expected) << c.option << " -J " << jobs.toStdString();
        }
        for (const int shards : {2, 3, 4}) {
            QDir(out).removeRecursively();
            for (int shard = 1; shard <= shards; ++shard) {
                const QString split = QString("%1/%2").arg(shard).arg(shards);
                ASSERT_EQ(
                    runSwfExtract(options + QStringList{"--shard", split, "-o", out}).exitCode, 0);
            }
            EXPECT_EQ(filesWithDigests(out), expected) << c.option << " in " << shards << " shards";
        }
    }
}

// Names given while writing meet only in one folder; a resumed run knows the
// ones the files it skips took, and never writes over them, however the
// output folder is written the second time.
TEST_F(LinkedNames, AResumedRunDoesNotTakeANameAFinishedFileTook) {
    const QString a = writeSwf("a.swf", SwfBuilder()
                                            .tag(20, lossless(1, 1))
                                            .tag(76, nameTag({{1, "2_c"}}))
                                            .end()
                                            .build(Compression::None));
    const QString b = writeSwf("a_1.swf", SwfBuilder()
                                              .tag(20, lossless(2, 2))
                                              .tag(76, nameTag({{2, "c"}}))
                                              .end()
                                              .build(Compression::None));
    const QString out = path("out");
    const QString manifest = path("m.jsonl");
    ASSERT_TRUE(QFile::link(out, path("link")));
    const QStringList options{"-a",         "--flat", "--name-by-symbol", "-J", "1",
                              "--manifest", manifest};
    const auto run = [&](const QStringList& arguments) {
        return runProgram(programFolder() + "/swfextract", options + arguments, dir.path());
    };
    const QStringList spellings = {
        "out", "./out", "out/", out, "link", "../" + QFileInfo(dir.path()).fileName() + "/out"};
    for (const QString& again : spellings) {
        QDir(out).removeRecursively();
        ASSERT_EQ(run({a, b, "-o", "out"}).exitCode, 0);
        ASSERT_EQ(filesBelow(out), QStringList({"a_1_2_c (2).png", "a_1_2_c.png"}));
        const QByteArray first = readAll(out + "/a_1_2_c.png");

        // As if the run had been stopped after the file that took the plain name.
        QFile file(manifest);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        QByteArray kept;
        QString finished;
        for (const QByteArray& line : lines) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value("output").toString().endsWith("/a_1_2_c.png")) {
                finished = object.value("source").toString();
            }
        }
        ASSERT_FALSE(finished.isEmpty());
        for (const QByteArray& line : lines) {
            if (!line.isEmpty() &&
                QJsonDocument::fromJson(line).object().value("source").toString() == finished) {
                kept += line + '\n';
            }
        }
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kept);
        file.close();
        QFile::remove(out + "/a_1_2_c (2).png");

        const ToolRun resumed = run({"--resume", a, b, "-o", again});
        ASSERT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
        EXPECT_EQ(filesBelow(out), QStringList({"a_1_2_c (2).png", "a_1_2_c.png"}))
            << again.toStdString();
        EXPECT_EQ(readAll(out + "/a_1_2_c.png"), first) << again.toStdString();
    }
}

// A picture linked to an earlier copy of its bytes keeps its own name too.
TEST_F(LinkedNames, AResumedRunDoesNotTakeTheNameOfALinkedCopy) {
    // a_2_3_c.png is both a.swf's picture 2 named "3_c" (a copy of its picture
    // 1, so a link with --dedupe) and a_2.swf's picture 3 named "c".
    const QString a = writeSwf("a.swf", SwfBuilder()
                                            .tag(20, lossless(1, 1))
                                            .tag(20, lossless(2, 1))
                                            .tag(76, nameTag({{2, "3_c"}}))
                                            .end()
                                            .build(Compression::None));
    const QString b = writeSwf("a_2.swf", SwfBuilder()
                                              .tag(20, lossless(3, 2))
                                              .tag(76, nameTag({{3, "c"}}))
                                              .end()
                                              .build(Compression::None));
    const QString out = path("out");
    const QString manifest = path("m.jsonl");
    const QStringList options{
        "-a", "--flat", "--name-by-symbol", "--dedupe", "--manifest", manifest, "-J", "1"};
    // As if a run over both had been stopped after a.swf.
    ASSERT_EQ(runSwfExtract(options + QStringList{a, "-o", out}).exitCode, 0);
    ASSERT_EQ(filesBelow(out), QStringList({"a_1.png", "a_2_3_c.png"}));
    const QByteArray linked = readAll(out + "/a_2_3_c.png");

    const ToolRun resumed = runSwfExtract(options + QStringList{"--resume", a, b, "-o", out});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
    EXPECT_EQ(filesBelow(out), QStringList({"a_1.png", "a_2_3_c (2).png", "a_2_3_c.png"}));
    EXPECT_EQ(readAll(out + "/a_2_3_c.png"), linked);
}

} // namespace
} // namespace pictavon::test
