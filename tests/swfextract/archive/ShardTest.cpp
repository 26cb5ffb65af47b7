// swfextract -a --shard K/N: N runs that each take their shard do the whole
// run between them, each file once, named as the whole run names it.
#include "SwfFixture.h"

#include "Sources.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QSet>

namespace pictavon::test {
namespace {

using namespace swfwriter;

// A set, so the order in which shards or the file system give names does not matter.
QSet<QString> filesSetBelow(const QString& folder) {
    const QStringList names = filesBelow(folder);
    return QSet<QString>(names.begin(), names.end());
}

// Splitting on newline leaves an empty piece after the last line, which is skipped.
QSet<QByteArray> lines(const QString& file) {
    QSet<QByteArray> set;
    for (const QByteArray& line : readAll(file).split('\n')) {
        if (!line.isEmpty()) {
            set << line;
        }
    }
    return set;
}

using Shards = SwfFixture;

TEST_F(Shards, TheShardsOfARunDoTheWholeRunEachFileOnce) {
    // 3 and 7 share no factor, so (i % 3, i % 7) differs for each i below 21: twenty distinct
    // paths, with f0 in d0, d1 and d2 (i = 0, 7, 14).
    for (int i = 0; i < 20; ++i) {
        QDir().mkpath(path(QString("tree/d%1").arg(i % 3)));
        // Same base names in different folders, so that naming across shards shows.
        const Bytes swf = SwfBuilder()
                              .tag(20, defineBitsLossless(1, 5, gradientPicture(3, 3, uint32_t(i))))
                              .end()
                              .build(Compression::Zlib);
        writeSwf(QString("tree/d%1/f%2.swf").arg(i % 3).arg(i % 7), swf);
    }
    // Three bytes are all the file has, so reading it fails; it writes no picture and makes the
    // whole run exit 1.
    writeSwf("tree/bad.swf", Bytes{'F', 'W', 'S'});
    writeSwf("single.swf", SwfBuilder()
                               .tag(20, defineBitsLossless(1, 5, gradientPicture(3, 3, 99)))
                               .end()
                               .build(Compression::None));
    const QString out = path("out");
    // --flat puts every picture into one folder, where the many f*.png bases must be told apart
    // the same way in each shard.
    const QStringList paths = {"--flat", path("tree"), path("single.swf"), "-o", out};
    const ToolRun whole =
        runSwfExtract(QStringList{"-a", "--manifest", path("whole.jsonl")} + paths);
    EXPECT_EQ(whole.exitCode, 1); // bad.swf
    const QSet<QString> wholeFiles = filesSetBelow(out);
    const QSet<QByteArray> wholeLines = lines(path("whole.jsonl"));
    // One picture from each of the 20 tree files and one from single.swf.
    ASSERT_EQ(wholeFiles.size(), 21);

    // With n = 1 the single shard must be the whole run.
    for (const int n : {1, 2, 7}) {
        QDir(out).removeRecursively();
        QSet<QByteArray> shardLines;
        QSet<QString> written; // the outputs the shards' manifests record
        for (int k = 1; k <= n; ++k) {
            const QString manifest = path(QString("shard%1.jsonl").arg(k));
            const ToolRun run =
                runSwfExtract(QStringList{"-a", "--shard", QString("%1/%2").arg(k).arg(n),
                                          "--manifest", manifest} +
                              paths);
            // The shard that gets bad.swf exits 1, the others 0.
            EXPECT_LE(run.exitCode, 1) << run.err.toStdString();
            for (const QByteArray& line : lines(manifest)) {
                // Each manifest line, byte for byte, is written by one shard only.
                EXPECT_FALSE(shardLines.contains(line)) << "in two shards: " << line.toStdString();
                shardLines << line;
                const QString output = QJsonDocument::fromJson(line)["output"].toString();
                // An empty output, as on a source line, may repeat; any written path must come
                // from one shard alone.
                EXPECT_TRUE(output.isEmpty() || !written.contains(output)) << output.toStdString();
                written << output;
            }
        }
        const QSet<QString> seen = filesSetBelow(out);
        EXPECT_EQ(seen, wholeFiles) << n;
        // Together the shards' lines are the whole run's, the failed bad.swf line included.
        EXPECT_EQ(shardLines, wholeLines) << n;
    }
}

TEST_F(Shards, ABadShardIsRefused) {
    const QString swf = writeSwf("a.swf", SwfBuilder().end().build(Compression::None));
    // Each spelling is refused: K of 0 or above N, N of 0, a missing or non-numeric part, or a
    // third part; each exits 2 with a message naming --shard.
    for (const QString& shard : QStringList{"0/3", "4/3", "3", "1/0", "a/b", "1/", "/2", "1/2/3"}) {
        const ToolRun run = runSwfExtract({"-a", "--shard", shard, swf, "-o", path("out")});
        EXPECT_EQ(run.exitCode, 2) << shard.toStdString();
        EXPECT_TRUE(run.err.contains("--shard")) << run.err.toStdString();
    }
}

TEST(ShardOf, IsTheDocumentedHash) {
    // FNV-1a, 64 bits, of "a" is 0xaf63dc4c8601ec8c.
    for (const uint32_t n : {1u, 2u, 7u, 1000u}) {
        // Shards count from 1, so the expected shard is the 64-bit hash modulo n plus one; with n
        // = 1 every name falls in shard 1.
        EXPECT_EQ(swf::shardOf("a", n), uint32_t(0xaf63dc4c8601ec8cu % n) + 1);
    }
}

} // namespace
} // namespace pictavon::test
