// Every file of the shared corpus (real SWF files made by other tools): the
// listing matches the catalogue, every image comes out and decodes (or is
// written and called damaged, exactly when it does not decode), and damaged
// files fail clearly; and the pictures' bytes do not depend on how the run is
// made.
#include "SwfFixture.h"

#include "ExitStatus.h"
#include "SwfFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTextStream>
#include <optional>

namespace pictavon::test {
namespace {

// One catalogue line: the file's full path, the image ids it should list (left empty when the
// column holds "-"), its notes, and whether the catalogue records errors for it (any value other
// than "-").
struct CatalogRow {
    QString path;
    QList<int> ids;
    QString notes;
    bool malformed = false;
};

// Returns an empty list when the catalogue cannot be opened. Columns are found by their header
// names, so their order in the file does not matter.
QList<CatalogRow> readCatalogue() {
    QFile file(sharedFolder() + "/corpus/catalog.tsv");
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QTextStream in(&file);
    const QStringList header = in.readLine().split('\t');
    const qsizetype pathColumn = header.indexOf("path");
    const qsizetype idsColumn = header.indexOf("image_ids");
    const qsizetype notesColumn = header.indexOf("notes");
    const qsizetype errorsColumn = header.indexOf("errors");
    QList<CatalogRow> rows;
    while (!in.atEnd()) {
        const QStringList cells = in.readLine().split('\t');
        // Lines whose cell count differs from the header's are skipped; a blank line, for example,
        // splits into one empty cell.
        if (cells.size() != header.size()) {
            continue;
        }
        CatalogRow row;
        row.path = sharedFolder() + "/corpus/" + cells[pathColumn];
        // "-" means the file lists no images; otherwise "3,7" gives ids 3 and 7.
        if (cells[idsColumn] != "-") {
            for (const QString& id : cells[idsColumn].split(',')) {
                row.ids << id.toInt();
            }
        }
        row.notes = cells[notesColumn];
        row.malformed = cells[errorsColumn] != "-";
        rows << row;
    }
    return rows;
}

// One id from the listing, and whether it came under a JPEG heading rather than a PNG one.
struct Listed {
    int id;
    bool jpeg;
};

// Each output line is searched for the four headings, and the comma-separated ids after the first
// one found are taken. For example, "PNGs: ID(s) 4, 9" gives {4, PNG} and {9, PNG}. Lines without
// a heading add nothing.
QList<Listed> parseListing(const QByteArray& out) {
    QList<Listed> listed;
    for (const QByteArray& line : out.split('\n')) {
        for (const char* marker : {"JPEGs: ID(s)", "JPEG: ID(s)", "PNGs: ID(s)", "PNG: ID(s)"}) {
            const qsizetype at = line.indexOf(marker);
            if (at < 0) {
                continue;
            }
            for (const QByteArray& id :
                 line.mid(at + qsizetype(strlen(marker))).trimmed().split(',')) {
                if (!id.trimmed().isEmpty()) {
                    // Both JPEG headings start with 'J' and neither PNG heading does.
                    listed << Listed{id.trimmed().toInt(), marker[0] == 'J'};
                }
            }
            // Stops at the first heading found, so a line's ids are counted once.
            break;
        }
    }
    return listed;
}

// The JPEG data a tag holds as it is stored (without any repair).
std::optional<QByteArray> storedJpeg(const QString& file, int id) {
    swf::SwfFile swf(file.toStdString(), swf::Limits{});
    swf::Tag tag;
    // The filter lets through only tags with codes 21, 35 and 90. The first two body bytes are the
    // id, little-endian; tags that are shorter or carry another id are passed over.
    while (swf.next(tag, [](uint16_t code) { return code == 21 || code == 35 || code == 90; })) {
        if (tag.body.size() < 2 || (tag.body[0] | tag.body[1] << 8) != id) {
            continue;
        }
        // For code 21, everything after the id is the JPEG data.
        if (tag.code == 21) {
            return QByteArray(reinterpret_cast<const char*>(tag.body.data()) + 2,
                              qsizetype(tag.body.size()) - 2);
        }
        // For the other two codes, bytes 2 to 5 give the JPEG length, little-endian, and the data
        // starts at 6, or at 8 for code 90. For example, 10 00 00 00 gives 10 bytes from offset 6.
        const size_t header = tag.code == 90 ? 8 : 6;
        const uint32_t alphaAt = uint32_t(tag.body[2] | tag.body[3] << 8 | tag.body[4] << 16 |
                                          uint32_t(tag.body[5]) << 24);
        return QByteArray(reinterpret_cast<const char*>(tag.body.data()) + header,
                          qsizetype(alphaAt));
    }
    // No tag with that id among those codes.
    return std::nullopt;
}

// Bitmaps that the catalogue itself marks as unusable.
bool knownDamagedBitmap(const CatalogRow& row) {
    // Looks only for these substrings in the row's notes.
    return row.notes.contains("short_data") || row.notes.contains("zero_size") ||
           row.notes.contains("alpha_with_empty");
}

class Corpus : public SwfFixture {};

TEST_F(Corpus, EveryFileListsAndExtractsAsCatalogued) {
    // The test is skipped rather than failed when the shared corpus is absent.
    if (!QFile::exists(sharedFolder() + "/corpus/catalog.tsv")) {
        GTEST_SKIP() << "no shared corpus at " << sharedFolder().toStdString()
                     << "/corpus (set PICTAVON_SHARED_DIR to the folder that holds it)";
    }
    const QList<CatalogRow> rows = readCatalogue();
    // Keeps a truncated or unreadable catalogue from passing with nothing checked.
    ASSERT_GT(rows.size(), 250) << "the shared corpus is missing";
    int images = 0;
    for (const CatalogRow& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        const ToolRun listing = runSwfExtract({row.path});
        ASSERT_FALSE(listing.crashed);
        // The listing fails exactly for the files the catalogue records errors for.
        EXPECT_EQ(listing.exitCode != 0, row.malformed) << listing.err.toStdString();
        const QList<Listed> listed = parseListing(listing.out);
        QList<int> ids;
        for (const Listed& l : listed) {
            ids << l.id;
        }
        // Both lists are sorted, so listing order does not matter, but duplicates are kept: an id
        // listed twice fails the comparison.
        std::sort(ids.begin(), ids.end());
        QList<int> expectedIds = row.ids;
        std::sort(expectedIds.begin(), expectedIds.end());
        EXPECT_EQ(ids, expectedIds);

        for (const Listed& l : listed) {
            ++images;
            const QString out = path(QString("img_%1.%2").arg(l.id).arg(l.jpeg ? "jpg" : "png"));
            const ToolRun run =
                runSwfExtract({l.jpeg ? "-j" : "-p", QString::number(l.id), row.path, "-o", out});
            ASSERT_FALSE(run.crashed);
            // A bitmap the catalogue marks unusable must fail with exit 1 and leave no file
            // behind.
            if (knownDamagedBitmap(row)) {
                EXPECT_EQ(run.exitCode, 1);
                EXPECT_FALSE(QFile::exists(out));
                continue;
            }
            const QByteArray written = readAll(out);
            const QImage image = decode(written);
            // Only JPEG pictures are compared with the tag's stored bytes; PNG pictures get
            // nothing to compare.
            const std::optional<QByteArray> stored =
                l.jpeg ? storedJpeg(row.path, l.id) : std::nullopt;
            // A picture is called damaged exactly when it does not decode; it
            // is written all the same, as the file holds it.
            const bool calledDamaged = run.exitCode == SWFEXTRACT_EXIT_WRITTEN_DAMAGED;
            EXPECT_EQ(calledDamaged, image.isNull()) << l.id << ": " << run.err.toStdString();
            if (calledDamaged) {
                EXPECT_TRUE(run.err.contains(" is damaged: ")) << l.id;
                EXPECT_FALSE(written.isEmpty()) << l.id;
                // A picture called damaged must not be one whose stored JPEG decodes.
                EXPECT_TRUE(!stored || decode(*stored).isNull()) << l.id;
                QFile::remove(out);
                continue;
            }
            ASSERT_EQ(run.exitCode, 0) << l.id << ": " << run.err.toStdString();
            // When the stored JPEG decodes by itself, the written picture must match its pixels
            // exactly.
            if (stored) {
                const QImage original = decode(*stored);
                if (!original.isNull()) {
                    EXPECT_EQ(rgba(image), rgba(original)) << "image " << l.id;
                }
            }
            // Outputs are named only by id and kind, and another file may use the same id;
            // removing the file keeps the check at 147 and readAll honest for that file.
            QFile::remove(out);
        }
    }
    // Guards against a corpus whose listings yield almost no images.
    EXPECT_GT(images, 500);
}

// The digest of every picture a manifest records, by its file's canonical
// path, its id and where it lies; added to `digests`.
void addDigests(const QString& manifest, QMap<QString, QString>& digests) {
    // Lines without "sha256", blank ones included since they parse to an empty object, are
    // skipped. The canonical path makes different spellings of one source give the same key. A
    // repeated key keeps the last digest.
    for (const QByteArray& line : readAll(manifest).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.contains("sha256")) {
            const QString key = QFileInfo(o["source"].toString()).canonicalFilePath() + " " +
                                QString::number(o["id"].toInt()) + " " +
                                QJsonDocument(o["container"].toArray()).toJson();
            digests.insert(key, o["sha256"].toString());
        }
    }
}

TEST_F(Corpus, OneRunTwoWorkersAndARunPerFileWriteTheSameBytes) {
    if (!QFile::exists(sharedFolder() + "/corpus/catalog.tsv")) {
        GTEST_SKIP() << "no shared corpus at " << sharedFolder().toStdString() << "/corpus";
    }
    const QString corpus = sharedFolder() + "/corpus";
    // Index 0 holds -J 1, index 1 holds -J 2, and index 2 holds one run per catalogued file.
    QList<QMap<QString, QString>> runs(3);
    for (int jobs : {1, 2}) {
        const QString manifest = path(QString("J%1.jsonl").arg(jobs));
        const ToolRun run = runSwfExtract({"-a", "-J", QString::number(jobs), corpus, "--manifest",
                                           manifest, "-o", path(QString("J%1").arg(jobs))});
        ASSERT_FALSE(run.crashed);
        addDigests(manifest, runs[jobs - 1]);
    }
    int file = 0;
    // Each file gets its own manifest and output folder, numbered in catalogue order, and all
    // digests go into one map.
    for (const CatalogRow& row : readCatalogue()) {
        const QString manifest = path(QString("one%1.jsonl").arg(file));
        const ToolRun run = runSwfExtract(
            {"-a", row.path, "--manifest", manifest, "-o", path(QString("one%1").arg(file++))});
        ASSERT_FALSE(run.crashed);
        addDigests(manifest, runs[2]);
    }
    EXPECT_GT(runs[0].size(), 500);
    for (int other : {1, 2}) {
        // All three ways must write the same pictures.
        EXPECT_EQ(runs[other].keys(), runs[0].keys()) << "run " << other;
        QStringList differ;
        // QMap::value gives an empty string for a missing key, so keys absent from the other run
        // are counted as differing too.
        for (auto it = runs[0].cbegin(); it != runs[0].cend(); ++it) {
            if (runs[other].value(it.key()) != it.value()) {
                differ << it.key();
            }
        }
        EXPECT_EQ(differ, QStringList())
            << (other == 1 ? "-J 2" : "a run per file") << " against -J 1";
    }
}

} // namespace
} // namespace pictavon::test
