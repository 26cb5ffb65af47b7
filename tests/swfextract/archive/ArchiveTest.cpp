// swfextract -a over many files and folders: the layouts, -J, the manifest,
// --resume, --dedupe and files that cannot be read.
#include "SwfFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavon::test {
namespace {

using namespace swfwriter;

// A file of `count` small lossless pictures (ids 1, 2, ...) that differ with `seed`.
Bytes pictures(uint32_t seed, int count = 2) {
    // Starts a fresh SWF each call, so two calls with the same seed and count give byte-identical
    // files, which the dedupe tests rely on to make repeated pictures.
    SwfBuilder b;
    for (int i = 0; i < count; ++i) {
        // Picture i gets id i + 1 and a 6 by 5 gradient seeded with seed * 10 + i, so seed 1 gives
        // seeds 10 and 11 and seed 2 gives 20 and 21; different seeds never share a picture while
        // count stays below ten.
        b.tag(36, defineBitsLossless2(uint16_t(i + 1), 5, gradientPicture(6, 5, seed * 10 + i)));
    }
    return b.end().build(Compression::Zlib);
}

// Keeps the raw bytes beside the parsed object so a failing check can print the exact line, and so
// tests can look at how a field was escaped in the text itself.
struct Line {
    QJsonObject object;
    QByteArray text;
};

// The manifest's lines; each must be valid UTF-8 and a JSON object.
QList<Line> manifestLines(const QString& file) {
    QList<Line> lines;
    const QByteArray all = readAll(file);
    // A non-empty manifest must end with a line feed; a record cut off by a killed run and left in
    // place would fail here.
    EXPECT_TRUE(all.isEmpty() || all.endsWith('\n'));
    // Splitting after the final line feed leaves an empty last piece, which the check below skips
    // along with any blank line.
    for (const QByteArray& text : all.split('\n')) {
        if (text.isEmpty()) {
            continue;
        }
        // A new decoder for each line keeps an error in one line from carrying into the next; the
        // decoded string is thrown away and only the error flag is read.
        QStringDecoder utf8(QStringDecoder::Utf8);
        (void)QString(utf8(text));
        EXPECT_FALSE(utf8.hasError()) << text.toStdString();
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        // An EXPECT rather than an ASSERT, so a line that is not JSON is still appended, with an
        // empty object, and the count checks of the caller still run.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
        lines.append({document.object(), text});
    }
    return lines;
}

// Each test gets an output folder made before it runs; put makes a file's parent folders, which
// writeSwf does not do, and returns the file's full path.
class Archive : public SwfFixture {
protected:
    QString out;
    void SetUp() override {
        out = path("out");
        QDir().mkpath(out);
    }

    QString put(const QString& name, const Bytes& data) {
        QDir().mkpath(QFileInfo(path(name)).path());
        return writeSwf(name, data);
    }
};

TEST_F(Archive, LayoutsMirrorTheTreeOrNameAsTheProgramDoes) {
    // tree/a holds x.swf and x.SWF, which share the stem x, and notes.txt holds SWF bytes under an
    // extension only --ext '*' takes.
    put("tree/x.swf", pictures(1, 1));
    put("tree/a/x.swf", pictures(2, 1));
    put("tree/a/x.SWF", pictures(3, 1));
    put("tree/a/b/level1.swf", pictures(4, 1));
    put("tree/notes.txt", pictures(5, 1));
    put("x.swf", pictures(6, 1));
    struct Case {
        QStringList options;
        QStringList expected;
    };
    const QList<Case> cases = {
        {{},
         {"tree/a/b/level1/level1_1.png", "tree/a/x (2)/x (2)_1.png", "tree/a/x/x_1.png",
          "tree/x/x_1.png", "x_1.png"}},
        {{"--flat"}, {"level1_1.png", "x (2)_1.png", "x (3)_1.png", "x (4)_1.png", "x_1.png"}},
        {{"--ext", "*"},
         {"tree/a/b/level1/level1_1.png", "tree/a/x (2)/x (2)_1.png", "tree/a/x/x_1.png",
          "tree/notes/notes_1.png", "tree/x/x_1.png", "x_1.png"}},
    };
    // Each case starts from an empty output folder, so the listing holds only what that run wrote.
    for (const Case& c : cases) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        // The folder, then a file named by itself: it goes straight into DIR as -a FILE does.
        const ToolRun run = runSwfExtract(QStringList{"-a"} + c.options +
                                          QStringList{path("tree"), path("x.swf"), "-o", out});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // In the mirrored layouts the second file with stem x in tree/a gets "x (2)" for both its
        // folder and its picture names.
        EXPECT_EQ(filesBelow(out), c.expected) << c.options.join(' ').toStdString();
    }
    // In the flat layout the names are given in walk order, so that the same
    // tree always gives the same names: a/x.SWF, a/x.swf, x.swf, then FILE.
    runSwfExtract({"-a", "--flat", path("tree"), path("x.swf"), "-o", out});
    // out is not cleared before this flat run, so the mirrored pictures of the last case are still
    // there to compare with; the flat x (2) is tree/a/x.swf in walk order, the same file as the
    // mirror's tree/a/x (2).
    EXPECT_EQ(readAll(out + "/x (2)_1.png"), readAll(out + "/tree/a/x (2)/x (2)_1.png"));
    EXPECT_EQ(readAll(out + "/x (3)_1.png"), readAll(out + "/tree/x/x_1.png"));
    // A folder named "." mirrors under its own name too.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // Run from inside tree/a with "." as the folder, so the output must use the folder's real
    // name, a, rather than ".".
    const ToolRun here =
        runProgram(programFolder() + "/swfextract", {"-a", ".", "-o", out}, path("tree/a"));
    EXPECT_EQ(here.exitCode, 0) << here.err.toStdString();
    // The mirror of "." is rooted at a/; nothing above the working folder appears.
    EXPECT_EQ(filesBelow(out),
              QStringList({"a/b/level1/level1_1.png", "a/x (2)/x (2)_1.png", "a/x/x_1.png"}));
}

TEST_F(Archive, AFolderNeverTakesThePictureNameOfAnotherFile) {
    struct Case {
        const char* what;
        QStringList files;
        QStringList paths;
        QStringList expected;
    };
    // In each case two inputs would claim the same path, one as a picture file and one as a
    // folder; the one met second gets a " (2)" name, on its folder or on its picture stem.
    const QList<Case> cases = {
        {"a file's folder where a picture goes",
         {"g/a.swf", "g/a/a_1.png.swf"},
         {"g"},
         {"g/a (2)/a (2)_1.png", "g/a/a_1.png/a_1.png_1.png"}},
        {"a folder of the tree where a picture went",
         {"x/g/a.swf", "y/g/a/a_1.png/deep.swf"},
         {"x/g", "y/g"},
         {"g/a/a_1.png", "g/a/a_1.png (2)/deep/deep_1.png"}},
        {"a folder named where a picture went",
         {"x.swf", "x_1.png/f.swf"},
         {"x.swf", "x_1.png"},
         {"x_1.png", "x_1.png (2)/f/f_1.png"}},
        {"a picture where a folder went",
         {"x_1.png/f.swf", "x.swf"},
         {"x_1.png", "x.swf"},
         {"x (2)_1.png", "x_1.png/f/f_1.png"}},
    };
    // The input tree is rebuilt for each case so files of earlier cases do not join the walk.
    for (const Case& c : cases) {
        QDir(path("in")).removeRecursively();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        QStringList args = {"-a"};
        for (const QString& file : c.files) {
            put("in/" + file, pictures(1, 1));
        }
        for (const QString& name : c.paths) {
            args << path("in/" + name);
        }
        // out is not cleared between the -J 1 and -J 2 runs, so the second run must land on the
        // very same names over the first run's output, not pick further " (3)" names.
        for (const QString jobs : {"1", "2"}) {
            const ToolRun run = runSwfExtract(args + QStringList{"-J", jobs, "-o", out});
            EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.err.toStdString();
            EXPECT_EQ(filesBelow(out), c.expected) << c.what;
        }
    }
}

TEST_F(Archive, AFileMetTwiceIsTakenOnceAndTheManifestNever) {
    put("arc/a.swf", pictures(1, 1));
    put("arc/b.swf", pictures(2, 1));
    // The manifest sits inside the tree that is walked, and --ext '*' would take any file there,
    // so the run must still skip it as a source.
    const QString manifest = path("arc/run.jsonl"); // inside the tree, and taken by --ext '*'
    // arc/a.swf met in its folder, then named by itself, then by another spelling.
    const ToolRun run = runSwfExtract({"-a", "--ext", "*", "--manifest", manifest, path("arc"),
                                       path("arc/a.swf"), path("arc/../arc/a.swf"), "-o", out});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The three mentions of a.swf, two of them by other spellings of its path, give a single set
    // of pictures.
    EXPECT_EQ(filesBelow(out), QStringList({"arc/a/a_1.png", "arc/b/b_1.png"}));
    // Counts the lines that close a source; two means one for a.swf and one for b.swf, with no
    // repeat of a.swf and no line for the manifest.
    int closing = 0;
    for (const Line& line : manifestLines(manifest)) {
        EXPECT_FALSE(line.object["source"].toString().endsWith("run.jsonl"));
        closing += line.object.contains("pictures") ? 1 : 0;
    }
    EXPECT_EQ(closing, 2);
}

TEST_F(Archive, ParallelRunsWriteTheSameBytesAsOneAtATime) {
    for (int i = 0; i < 24; ++i) {
        // 24 files spread over five folders, d0 to d4, with 1 + i % 4 pictures each: 24 + 6 × (0 +
        // 1 + 2 + 3) = 60 pictures in all.
        put(QString("tree/d%1/f%2.swf").arg(i % 5).arg(i), pictures(uint32_t(i), 1 + i % 4));
    }
    const QString one = path("one");
    const QString four = path("four");
    QDir().mkpath(one);
    QDir().mkpath(four);
    // The same tree is extracted once with one worker and once with four, into separate folders.
    ASSERT_EQ(runSwfExtract({"-a", "-J", "1", path("tree"), "-o", one}).exitCode, 0);
    ASSERT_EQ(runSwfExtract({"-a", "-J", "4", path("tree"), "-o", four}).exitCode, 0);
    const QStringList names = filesBelow(one);
    EXPECT_EQ(names.size(), 60);
    // Same names in the same listing, and below the same bytes, so the number of workers changes
    // neither naming nor content.
    EXPECT_EQ(filesBelow(four), names);
    for (const QString& name : names) {
        EXPECT_EQ(readAll(one + "/" + name), readAll(four + "/" + name)) << name.toStdString();
    }
}

TEST_F(Archive, ManifestRecordsEveryPictureAndFailure) {
    put("tree/good.swf", pictures(1, 3));
    // Seven bytes that are not an SWF header, so this source must fail while good.swf still gives
    // its three pictures.
    put("tree/bad.swf", Bytes{'n', 'o', 't', ' ', 'S', 'W', 'F'});
    const ToolRun run =
        runSwfExtract({"-a", path("tree"), "-o", out, "--manifest", path("m.jsonl")});
    // Exit status 1 when any source fails, even though the other source was extracted.
    EXPECT_EQ(run.exitCode, 1);
    int pictureLines = 0;
    for (const Line& line : manifestLines(path("m.jsonl"))) {
        const QJsonObject& o = line.object;
        // Only a source's closing line carries "pictures"; every other line describes one picture.
        if (o.contains("pictures")) { // the line that closes a source
            const bool bad = o["source"].toString().endsWith("bad.swf");
            EXPECT_EQ(o.contains("failed"), bad) << line.text.toStdString();
            EXPECT_EQ(o["pictures"].toInt(), bad ? 0 : 3);
            // The closing line records the source's size on disk, so for bad.swf that is 7.
            EXPECT_EQ(o["size"].toInteger(), QFileInfo(o["source"].toString()).size());
            continue;
        }
        ++pictureLines;
        EXPECT_EQ(o["source"].toString(), path("tree/good.swf"));
        // Each picture line names its output file; its byte count, SHA-256 hex, decoded size,
        // kind, tag and alpha flag must all agree with that file.
        const QByteArray picture = readAll(o["output"].toString());
        EXPECT_EQ(o["bytes"].toInteger(), picture.size());
        EXPECT_EQ(o["sha256"].toString(),
                  QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(QSize(o["width"].toInt(), o["height"].toInt()), decode(picture).size());
        EXPECT_EQ(o["kind"].toString(), "png");
        EXPECT_EQ(o["tag"].toInt(), 36);
        EXPECT_TRUE(o["alpha"].toBool());
    }
    EXPECT_EQ(pictureLines, 3);
}

TEST_F(Archive, PathsThatAreNotUtf8StayValidJsonAndResume) {
    // Through the system's calls: Qt's file names cannot hold such bytes.
    const std::string tree = path("tree").toStdString();
    std::filesystem::create_directories(tree);
    // 0xE9 alone is not valid UTF-8, so the file's name cannot be written into JSON as it stands.
    const std::string odd = tree + "/caf\xe9.swf";
    writeFile(odd, pictures(1, 1));
    const QStringList args = {"-a", path("tree"), "-o", out, "--manifest", path("m.jsonl")};
    ASSERT_EQ(runSwfExtract(args).exitCode, 0);
    const QList<Line> lines = manifestLines(path("m.jsonl"));
    // One picture line and one closing line for the single file.
    ASSERT_EQ(lines.size(), 2);
    // In the text the bad byte comes out as the replacement character escaped, so the line stays
    // valid UTF-8, while source_hex keeps the exact bytes of the path.
    EXPECT_TRUE(lines[0].text.contains(R"(caf\ufffd.swf")")) << lines[0].text.toStdString();
    EXPECT_EQ(QByteArray::fromHex(lines[0].object["source_hex"].toString().toLatin1()),
              QByteArray::fromStdString(odd));
    // The output folder and picture name keep the raw byte, and output_hex records them exactly.
    const std::string written = out.toStdString() + "/tree/caf\xe9/caf\xe9_1.png";
    EXPECT_EQ(QByteArray::fromHex(lines[0].object["output_hex"].toString().toLatin1()),
              QByteArray::fromStdString(written));
    // Removing the picture shows whether the resumed run reads the file again; it is recorded as
    // done only if the hex path is matched.
    ASSERT_TRUE(std::filesystem::remove(written));
    EXPECT_EQ(runSwfExtract(args + QStringList{"--resume"}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(written)); // recorded as done: not read again
    std::filesystem::remove_all(tree);              // which Qt could not
    std::filesystem::remove_all(out.toStdString());
}

TEST_F(Archive, ResumeSkipsWhatTheManifestRecordsAndRedoesTheRest) {
    for (int i = 0; i < 6; ++i) {
        // Six files of two pictures each; with -J 1 their records come out one after another, f0
        // first.
        put(QString("tree/f%1.swf").arg(i), pictures(uint32_t(i), 2));
    }
    const QStringList args = {"-a", "-J", "1",          path("tree"),
                              "-o", out,  "--manifest", path("m.jsonl")};
    ASSERT_EQ(runSwfExtract(args).exitCode, 0);
    const QStringList all = filesBelow(out);
    // As a run killed while writing the fourth record leaves it: three whole
    // records, then a picture line and a cut one.
    const QByteArray whole = readAll(path("m.jsonl"));
    const QList<QByteArray> lines = whole.split('\n');
    // Each record is two picture lines and a closing line, so 6 × 3 = 18 lines plus the empty
    // piece after the final line feed.
    ASSERT_EQ(lines.size(), 6 * 3 + 1);
    QByteArray cut = lines.mid(0, 9).join('\n') + '\n' + lines[9] + '\n' + lines[10].left(20);
    QFile m(path("m.jsonl"));
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write(cut);
    m.close();
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // A file changed since it was recorded is read again.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("tree/f1.swf")).constData(), times, 0),
              0);

    const ToolRun run = runSwfExtract(args + QStringList{"--resume"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList redone = all;
    // f0 and f2 are the only files skipped; f1 is redone for its new time, f3 for its unfinished
    // record, and f4 and f5 were never recorded.
    redone.removeIf(
        [](const QString& n) { return n.startsWith("tree/f0/") || n.startsWith("tree/f2/"); });
    EXPECT_EQ(filesBelow(out), redone);
    // The records kept and those added: f1 twice (as it was, and as it is),
    // the others once; no cut line.
    QMap<QString, int> closed;
    int pictureLines = 0;
    for (const Line& line : manifestLines(path("m.jsonl"))) {
        if (line.object.contains("pictures")) {
            ++closed[line.object["source"].toString()];
        } else {
            ++pictureLines;
        }
    }
    EXPECT_EQ(closed.size(), 6);
    for (auto it = closed.cbegin(); it != closed.cend(); ++it) {
        EXPECT_EQ(it.value(), it.key().endsWith("f1.swf") ? 2 : 1) << it.key().toStdString();
    }
    // Six picture lines kept from f0 to f2, plus two for each of the four files redone; f3's
    // dangling picture line from the cut record is not kept, or this count would be 15.
    EXPECT_EQ(pictureLines, 6 + 4 * 2);
}

// A file extracted, changed and extracted again, then put back as it first
// was with its times (as a backup restores it): only its last record counts,
// so it is extracted again, and so is a file whose last run failed.
TEST_F(Archive, ResumeGoesByAFilesLastRecordOnly) {
    const QString file = path("tree/a.swf");
    // --resume is given from the first run on, when the manifest has been removed, so a manifest
    // that does not yet exist is accepted.
    const QStringList args = {
        "-a", "-J", "1", path("tree"), "-o", out, "--manifest", path("m.jsonl"), "--resume"};
    // Writes the file and then sets both its access and modification times, so the third step can
    // bring back exactly the size and time of the first record.
    const auto putAt = [&](const Bytes& data, time_t seconds) {
        put("tree/a.swf", data);
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    };
    const Bytes first = pictures(1, 1);
    struct Case {
        const char* what;
        Bytes then;
        bool thenFails;
    };
    const QList<Case> cases = {{"changed", pictures(2, 1), false},
                               {"damaged", Bytes(first.size(), 'x'), true}};
    for (const Case& c : cases) {
        QFile::remove(path("m.jsonl"));
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        putAt(first, 1000000000);
        ASSERT_EQ(runSwfExtract(args).exitCode, 0) << c.what;
        const QByteArray picture = readAll(out + "/tree/a/a_1.png");
        putAt(c.then, 1100000000);
        // The second run meets a record that no longer matches and reads the file again; the
        // damaged case fails and records only a closing line.
        EXPECT_EQ(runSwfExtract(args).exitCode, c.thenFails ? 1 : 0) << c.what;
        putAt(first, 1000000000);
        // The file now matches its first record, but the last record is the one that counts, so it
        // is read again.
        const ToolRun run = runSwfExtract(args);
        EXPECT_EQ(run.exitCode, 0) << c.what << run.err.toStdString();
        EXPECT_EQ(readAll(out + "/tree/a/a_1.png"), picture) << c.what;
        const QList<Line> lines = manifestLines(path("m.jsonl"));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last().object["pictures"].toInt(), 1) << c.what;
        EXPECT_FALSE(lines.last().object.contains("failed")) << c.what;
        // Each record of one picture is two lines; changed gives 2 + 2 + 2 = 6 and damaged gives 2
        // + 1 + 2 = 5.
        EXPECT_EQ(lines.size(), 5 + (c.thenFails ? 0 : 1)) << c.what; // 3 records, every one read
    }
}

TEST_F(Archive, ResumeReadsAManifestLongerThanItsBuffer) {
    put("tree/a.swf", pictures(1, 1));
    put("tree/b.swf", pictures(2, 1));
    const QStringList args = {"-a", "-J", "1",          path("tree"),
                              "-o", out,  "--manifest", path("m.jsonl")};
    ASSERT_EQ(runSwfExtract(args).exitCode, 0);
    const QList<QByteArray> lines = readAll(path("m.jsonl")).split('\n');
    // Two records of two lines each, plus the empty piece after the last line feed.
    ASSERT_EQ(lines.size(), 5);
    // Records of other runs, lines of many lengths, well over a megabyte, then
    // a's record and b's cut.
    QByteArray earlier;
    // Lines of other sources whose names run from 0 to 699 x's, repeated until over 1,500,000
    // bytes, so the resume reader has to go past any buffer of a megabyte.
    for (int i = 0; earlier.size() < 1500000; ++i) {
        earlier += R"({"source": "/elsewhere/)" + QByteArray(i % 700, 'x') +
                   R"(.swf", "size": 1, "mtime": 1, "mtime_nsec": 0, "pictures": 0})" + '\n';
    }
    // kept is every whole record; the file then adds b's picture line and 25 bytes of b's closing
    // line, leaving b's record unfinished.
    const QByteArray kept = earlier + lines[0] + '\n' + lines[1] + '\n';
    QFile m(path("m.jsonl"));
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write(kept + lines[2] + '\n' + lines[3].left(25));
    m.close();
    QDir(out).removeRecursively();
    QDir().mkpath(out);

    const ToolRun run = runSwfExtract(args + QStringList{"--resume"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // a's record is whole and matches, so only b is extracted again.
    EXPECT_EQ(filesBelow(out), QStringList({"tree/b/b_1.png"}));
    const QByteArray after = readAll(path("m.jsonl"));
    EXPECT_TRUE(after.startsWith(kept));
    // Everything kept is left untouched; b's unfinished text is replaced by a full record with the
    // same lines as the first run.
    EXPECT_EQ(after.mid(kept.size()), lines[2] + '\n' + lines[3] + '\n');
}

TEST_F(Archive, ResumeTakesOnlyAManifestAndLeavesAnyOtherFileAsItIs) {
    put("tree/f.swf", pictures(1, 1));
    struct Case {
        const char* what;
        QByteArray text;
        bool manifest;
    };
    // The first line decides: any line that is not a manifest record refuses the file, even when
    // later lines look like records; an empty file or a cut first record counts as a manifest.
    const QList<Case> cases = {
        {"notes", "my notes\nmore notes", false},
        {"one line and no line feed", "my notes", false},
        {"JSON of another kind", R"({"source": "a", "target": "b"})", false},
        {"a first line of JSON of another kind",
         "{\"source\": \"a\", \"target\": \"b\"}\n{\"source\": \"a\", \"pictures\": 0}\n", false},
        {"an empty file", "", true},
        // A run killed in its first write.
        {"a cut first record", R"({"source": "/x/a.swf", "id": 1, "kind": "png", "ta)", true},
    };
    for (const Case& c : cases) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        QFile file(path("m.jsonl"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        const ToolRun run = runSwfExtract(
            {"-a", path("tree"), "-o", out, "--manifest", path("m.jsonl"), "--resume"});
        if (c.manifest) {
            EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.err.toStdString();
            EXPECT_EQ(filesBelow(out), QStringList({"tree/f/f_1.png"})) << c.what;
            // The picture line and the closing line; the cut first record is gone.
            EXPECT_EQ(manifestLines(path("m.jsonl")).size(), 2) << c.what;
        } else {
            // A refused file makes the run stop before extracting anything and leaves the file's
            // bytes as they were.
            EXPECT_EQ(run.exitCode, 1) << c.what;
            EXPECT_TRUE(run.err.contains("not a manifest line")) << run.err.toStdString();
            EXPECT_EQ(readAll(path("m.jsonl")), c.text) << c.what;
            EXPECT_TRUE(filesBelow(out).isEmpty()) << c.what;
        }
    }
}

TEST_F(Archive, DedupeLinksOrOnlyRecordsRepeatedPictures) {
    put("tree/a.swf", pictures(1, 2));
    put("tree/b.swf", pictures(1, 2)); // the same pictures as a.swf
    put("tree/c.swf", pictures(2, 1));
    // -J 1 makes a.swf come before b.swf, so a's pictures are always the first copies.
    const QStringList args = {"-a", "--flat",     "-J",           "1", path("tree"), "-o",
                              out,  "--manifest", path("m.jsonl")};

    ASSERT_EQ(runSwfExtract(args + QStringList{"--dedupe"}).exitCode, 0);
    EXPECT_EQ(filesBelow(out),
              QStringList({"a_1.png", "a_2.png", "b_1.png", "b_2.png", "c_1.png"}));
    struct stat first {
    }, copy{}, other{};
    ASSERT_EQ(::stat(QFile::encodeName(out + "/a_1.png").constData(), &first), 0);
    ASSERT_EQ(::stat(QFile::encodeName(out + "/b_1.png").constData(), &copy), 0);
    ASSERT_EQ(::stat(QFile::encodeName(out + "/c_1.png").constData(), &other), 0);
    // With link mode b's repeated pictures are hard links to a's: same inode, two names, while c's
    // picture stands alone with a single link.
    EXPECT_EQ(first.st_ino, copy.st_ino);
    EXPECT_EQ(first.st_nlink, 2u);
    EXPECT_EQ(other.st_nlink, 1u);
    int linked = 0;
    for (const Line& line : manifestLines(path("m.jsonl"))) {
        // Only repeated pictures carry same_as, naming the first copy's file.
        if (line.object.contains("same_as")) {
            ++linked;
            EXPECT_TRUE(line.object["output"].toString().contains("/b_"));
            EXPECT_TRUE(line.object["same_as"].toString().contains("/a_"));
        }
    }
    EXPECT_EQ(linked, 2);

    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // The manifest of the link run is not removed first, so a count of two below holds only if a
    // run without --resume starts the manifest afresh.
    ASSERT_EQ(runSwfExtract(args + QStringList{"--dedupe=skip"}).exitCode, 0);
    EXPECT_EQ(filesBelow(out), QStringList({"a_1.png", "a_2.png", "c_1.png"}));
    int skipped = 0;
    for (const Line& line : manifestLines(path("m.jsonl"))) {
        if (line.object.contains("same_as")) {
            ++skipped;
            // In skip mode the repeat has no file of its own; its byte count is taken as the first
            // copy's size.
            EXPECT_TRUE(line.object["output"].isNull());
            EXPECT_EQ(line.object["bytes"].toInteger(),
                      QFileInfo(line.object["same_as"].toString()).size());
        }
    }
    EXPECT_EQ(skipped, 2);
}

// Two workers making the same pictures at the same moment: each picture's
// bytes are written once, the other copy linked to it or only recorded.
TEST_F(Archive, DedupeWritesEachPictureOnceWhateverTheWorkers) {
    SwfBuilder b;
    // 300 distinct 40 by 30 pictures, each seeded differently, so every picture is unlike the
    // others.
    for (int i = 0; i < 300; ++i) {
        b.tag(36, defineBitsLossless2(uint16_t(i + 1), 5, gradientPicture(40, 30, uint32_t(i))));
    }
    const Bytes same = b.end().build(Compression::Zlib);
    put("tree/a.swf", same);
    put("tree/b.swf", same);
    // a.swf and b.swf hold the same bytes and two workers may extract them at once, so both may
    // meet the same picture together.
    for (const QString dedupe : {"--dedupe=link", "--dedupe=skip"}) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const ToolRun run =
            runSwfExtract({"-a", "--flat", "-J", "2", "--png-level", "4", path("tree"), "-o", out,
                           "--manifest", path("m.jsonl"), dedupe});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QSet<ino_t> copies;
        int names = 0;
        for (const QString& name : filesBelow(out)) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(out + "/" + name).constData(), &info), 0);
            copies.insert(info.st_ino);
            ++names;
        }
        // 300 inodes means each picture's bytes were written once; link mode gives two names for
        // each, skip mode one.
        EXPECT_EQ(copies.size(), 300) << dedupe.toStdString();
        EXPECT_EQ(names, dedupe == "--dedupe=link" ? 600 : 300) << dedupe.toStdString();
    }
}

// A FIFO where a repeated picture goes is written into, as without --dedupe,
// never replaced by the link.
TEST_F(Archive, DedupeWritesIntoAFifoAtARepeatedPicturesName) {
    put("tree/a.swf", pictures(1, 1));
    put("tree/b.swf", pictures(1, 1)); // the same picture as a.swf
    // The name b's repeated picture would take is made a FIFO before the run.
    const QByteArray fifo = QFile::encodeName(out + "/b_1.png");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Non-blocking, so opening for reading returns at once instead of waiting for a writer, and
    // the later reads stop when nothing more is waiting.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ToolRun run =
        runSwfExtract({"-a", "--flat", "-J", "1", path("tree"), "-o", out, "--dedupe"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QByteArray received;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
        received.append(buffer, n);
    }
    ::close(reader);
    struct stat info {};
    // lstat checks the name itself: still a FIFO, never replaced by a link or a plain file.
    ASSERT_EQ(::lstat(fifo.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // What came through the FIFO is the same bytes as a's picture.
    EXPECT_EQ(received, readAll(out + "/a_1.png"));
}

// Every file below `folder`: its name, the SHA-256 of its bytes and its link count.
QStringList treeWithLinks(const QString& folder) {
    // Hash and link count together show both the content and which files share an inode, so two
    // runs can be compared for both.
    QStringList files;
    for (const QString& name : filesBelow(folder)) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(folder + "/" + name).constData(), &info), 0);
        files << name + " " +
                     QCryptographicHash::hash(readAll(folder + "/" + name),
                                              QCryptographicHash::Sha256)
                         .toHex() +
                     " " + QString::number(info.st_nlink);
    }
    return files;
}

// A file whose pictures are those of `pictures(seed, ...)`, one of each seed's first.
Bytes firstPicturesOf(const QList<uint32_t>& seeds) {
    SwfBuilder b;
    for (int i = 0; i < seeds.size(); ++i) {
        // seeds[i] * 10 is the seed of the first picture pictures(seeds[i]) makes, so d.swf with
        // seeds 1, 2, 3 repeats a's first, c's only, and adds one of its own.
        b.tag(36, defineBitsLossless2(uint16_t(i + 1), 5, gradientPicture(6, 5, seeds[i] * 10)));
    }
    return b.end().build(Compression::Zlib);
}

TEST_F(Archive, ResumedDedupeEndsAsAnUninterruptedRun) {
    const QList<std::pair<QString, Bytes>> files = {
        {"a.swf", pictures(1, 2)},
        {"b.swf", pictures(1, 2)}, // a's pictures again
        {"c.swf", pictures(2, 1)},
        {"d.swf", firstPicturesOf({1, 2, 3})}, // one of a's, c's, and its own
    };
    for (const QString dedupe : {"--dedupe=link", "--dedupe=skip"}) {
        // Every run passes --resume, even the first, so the three ways through must end the same.
        const auto runOver = [&](const QString& output) {
            return runSwfExtract({"-a", "--flat", "-J", "1", path("tree"), "-o", output,
                                  "--manifest", path("m.jsonl"), dedupe, "--resume"});
        };
        QDir(path("tree")).removeRecursively();
        for (const auto& [name, data] : files) {
            put("tree/" + name, data);
        }
        const QString whole = path("whole");
        QDir(whole).removeRecursively();
        QDir().mkpath(whole);
        QFile::remove(path("m.jsonl"));
        ASSERT_EQ(runOver(whole).exitCode, 0);
        // The listing of one uninterrupted run over all four files, which the interrupted runs
        // must match exactly.
        const QStringList expected = treeWithLinks(whole);

        // Killed while writing b's record: a's kept, the others written or not.
        QByteArray manifest = readAll(path("m.jsonl"));
        const QList<QByteArray> lines = manifest.split('\n');
        QFile cut(path("m.jsonl"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // a's record is its two picture lines and its closing line; the next 30 bytes begin b's
        // record and stop there.
        cut.write(lines.mid(0, 3).join('\n') + '\n' + lines[3].left(30));
        cut.close();
        // The rerun goes into the same output with a's pictures already there, and must still link
        // or skip b's repeats against them.
        EXPECT_EQ(runOver(whole).exitCode, 0);
        EXPECT_EQ(treeWithLinks(whole), expected) << "cut: " << dedupe.toStdString();

        // Run over a part first (a and c), then over all.
        const QString parts = path("parts");
        QDir(parts).removeRecursively();
        QDir().mkpath(parts);
        QFile::remove(path("m.jsonl"));
        // b.swf and d.swf are removed so the first run sees only a and c; they are put back before
        // the second.
        QFile::remove(path("tree/b.swf"));
        QFile::remove(path("tree/d.swf"));
        ASSERT_EQ(runOver(parts).exitCode, 0);
        put("tree/b.swf", files[1].second);
        put("tree/d.swf", files[3].second);
        EXPECT_EQ(runOver(parts).exitCode, 0);
        // Pictures found in the second run must still be matched against first copies written by
        // the earlier run.
        EXPECT_EQ(treeWithLinks(parts), expected) << "part first: " << dedupe.toStdString();
    }
}

TEST_F(Archive, ResumedDedupeNeverPointsAtAFirstCopyChangedSince) {
    put("tree/a.swf", pictures(1, 1));
    const Bytes again = pictures(1, 1);
    for (const QString dedupe : {"--dedupe=link", "--dedupe=skip"}) {
        for (const bool removed : {true, false}) {
            const std::string what = dedupe.toStdString() + (removed ? " removed" : " changed");
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            QFile::remove(path("tree/b.swf"));
            const QStringList args = {
                "-a",         "--flat",        "-J",   "1",       path("tree"), "-o", out,
                "--manifest", path("m.jsonl"), dedupe, "--resume"};
            QFile::remove(path("m.jsonl"));
            ASSERT_EQ(runSwfExtract(args).exitCode, 0);
            // The first copy goes, or is rewritten with other bytes of its size.
            QByteArray first = readAll(out + "/a_1.png");
            QFile::remove(out + "/a_1.png");
            if (!removed) {
                first[first.size() / 2] = char(first[first.size() / 2] ^ 1);
                QFile changed(out + "/a_1.png");
                ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
                changed.write(first);
                changed.close();
            }
            // b.swf repeats a's only picture; a.swf matches its record and is not read again.
            put("tree/b.swf", again);
            const ToolRun run = runSwfExtract(args);
            EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.err.toStdString();
            const QList<Line> lines = manifestLines(path("m.jsonl"));
            // a's two lines from the first run and b's two from this one.
            ASSERT_EQ(lines.size(), 4) << what;
            const QJsonObject& picture = lines[2].object;
            // b's picture must not point at the changed or missing first copy; it is written
            // itself and its bytes match its own recorded hash.
            EXPECT_FALSE(picture.contains("same_as")) << what;
            EXPECT_EQ(
                QCryptographicHash::hash(readAll(out + "/b_1.png"), QCryptographicHash::Sha256)
                    .toHex(),
                picture["sha256"].toString())
                << what;
        }
    }
}

TEST_F(Archive, UnreadableAndDamagedFilesFailEachNamedOnce) {
    put("tree/good.swf", pictures(1, 2));
    const QString locked = put("tree/locked.swf", pictures(2, 1));
    ::chmod(QFile::encodeName(locked).constData(), 0);
    // Half the file plus ten bytes, so it starts as an SWF but ends too early.
    Bytes cut = pictures(3, 2);
    cut.resize(cut.size() / 2 + 10);
    put("tree/cut.swf", cut);
    put("tree/empty.swf", {});
    QDir().mkpath(path("tree/closed"));
    // The folder is closed after its file is written, so it can be neither listed nor entered.
    put("tree/closed/hidden.swf", pictures(4, 1));
    ::chmod(QFile::encodeName(path("tree/closed")).constData(), 0);
    ::symlink("nowhere.swf", QFile::encodeName(path("tree/dangling.swf")).constData());
    // The superuser reads every file, so locked.swf and closed do not fail for it.
    const bool root = ::geteuid() == 0; // the superuser reads every file

    const ToolRun run = runSwfExtract(
        {"-a", path("tree"), path("tree/missing.swf"), "-o", out, "--manifest", path("m.jsonl")});
    ::chmod(QFile::encodeName(path("tree/closed")).constData(), 0755);
    EXPECT_EQ(run.exitCode, 1);
    // missing.swf is named on the command line but never written; the dangling link fails like any
    // file that cannot be opened.
    QStringList failed = {"cut.swf", "empty.swf", "dangling.swf", "missing.swf"};
    if (!root) {
        failed << "locked.swf"
               << "closed";
    }
    for (const QString& name : failed) {
        // Each failed path followed by a colon appears exactly once in the errors, so no failure
        // is reported twice.
        EXPECT_EQ(run.err.count(QFile::encodeName(path("tree/" + name)) + ":"), 1)
            << name.toStdString() << "\n"
            << run.err.toStdString();
    }
    EXPECT_FALSE(run.err.contains("good.swf"));
    // good.swf is extracted in full, its second picture too, in spite of the other failures.
    EXPECT_TRUE(filesBelow(out).contains("tree/good/good_2.png"));
    int failureLines = 0;
    for (const Line& line : manifestLines(path("m.jsonl"))) {
        failureLines += line.object.contains("failed") ? 1 : 0;
    }
    // One manifest line marked failed for each failing name.
    EXPECT_EQ(failureLines, failed.size());
    EXPECT_TRUE(run.err.contains(" failed) in ")) << run.err.toStdString(); // the summary line
}

TEST_F(Archive, NothingIsWrittenThroughALinkInsideTheOutput) {
    put("tree/a/x.swf", pictures(1, 1));
    const QString elsewhere = path("elsewhere");
    QDir().mkpath(elsewhere);
    ::symlink(QFile::encodeName(elsewhere).constData(),
              QFile::encodeName(out + "/tree").constData());
    const ToolRun run = runSwfExtract({"-a", path("tree"), "-o", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("a link or not a folder")) << run.err.toStdString();
    // The run refuses, and not a file is written into the linked folder.
    EXPECT_TRUE(filesBelow(elsewhere).isEmpty());
}

TEST_F(Archive, AMissingOutputFolderIsMadeAndAnythingElseThereRefused) {
    const QString swf = put("tree/x.swf", pictures(1, 1));
    put("plain", pictures(2, 1));
    ::symlink(QFile::encodeName(path("nowhere/at/all")).constData(),
              QFile::encodeName(path("dangling")).constData());
    // With umask 027 a folder the tool makes comes out as 0777 & ~027 = 0750.
    const mode_t umaskBefore = ::umask(027);
    struct Case {
        QStringList paths;
        QString output;
        int exitCode;
        QString expected; // a picture that is then there, or the complaint
    };
    // Missing output folders are made with all their parents; a plain file, a path below one, or a
    // dangling link is refused.
    const QList<Case> cases = {
        {{swf}, path("new/one/deep"), 0, "x_1.png"},
        {{path("tree")}, path("new/two/deep"), 0, "tree/x/x_1.png"},
        {{swf}, path("plain"), 1, "Not a directory"},
        {{swf, path("tree")}, path("plain/below"), 1, "Not a directory"},
        {{swf}, path("dangling"), 1, "a link to something that does not exist"},
    };
    for (const Case& c : cases) {
        const ToolRun run =
            runSwfExtract(QStringList{"-a"} + c.paths + QStringList{"-o", c.output});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.output.toStdString() << run.err.toStdString();
        if (c.exitCode == 0) {
            EXPECT_TRUE(QFileInfo(c.output + "/" + c.expected).isFile()) << c.output.toStdString();
            struct stat made {};
            ASSERT_EQ(::stat(QFile::encodeName(c.output).constData(), &made), 0);
            EXPECT_EQ(made.st_mode & 07777, 0750u); // the user's umask
        } else {
            EXPECT_TRUE(run.err.contains(c.expected.toUtf8())) << run.err.toStdString();
        }
    }
    ::umask(umaskBefore);
    // The dangling link's target is never made.
    EXPECT_FALSE(QFileInfo::exists(path("nowhere")));
    // The plain file in the way keeps its bytes.
    EXPECT_EQ(readAll(path("plain")), bytes(pictures(2, 1)));
}

TEST_F(Archive, BadCommandLinesGiveStatusTwo) {
    const QString swf = put("tree/x.swf", pictures(1, 1));
    // The message for -J values of 0 or not a number; the allowed range is 1 to 1024.
    const QString jobs = "-J needs a number from 1 to 1024";
    const struct {
        QStringList args;
        QString message;
    } bad[] = {
        {{"-a", swf, "-o", out, "-J", "0"}, jobs},
        {{"-a", swf, "-o", out, "-J", "many"}, jobs},
        {{"-a", swf, "-o", out, "-J"}, "-J needs a value"},
        {{"-a", swf, "-o", out, "--resume"}, "--resume needs --manifest FILE"},
        {{"-a", swf, "-o", out, "--ext", ""}, "not a file extension: "},
        {{"-a", swf, "-o", out, "--dedupe=maybe"}, "unknown option --dedupe=maybe"},
        // skipped pictures need a manifest to be told
        {{"-a", swf, "-o", out, "--dedupe=skip"}, "--dedupe=skip needs --manifest FILE"},
        {{"-a", swf, "-o", out, "--manifest", path("a"), "--manifest", path("b")},
         "--manifest given twice"},
        {{"--flat", swf}, "--flat goes with -a"},
        {{"-j", "1", swf, swf, "-o", path("x.jpg")}, "more than one file given"},
    };
    // Each command line is run on its own and must be refused with its message.
    for (const auto& [args, message] : bad) {
        const ToolRun run = runSwfExtract(args);
        const std::string what = args.join(' ').toStdString();
        EXPECT_TRUE(refusedWith(run, message)) << what;
    }
    // None of these runs writes anything to the output folder.
    EXPECT_TRUE(filesBelow(out).isEmpty());
}

} // namespace
} // namespace pictavon::test
