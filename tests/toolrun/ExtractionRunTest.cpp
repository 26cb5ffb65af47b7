// "Start Extracting" over a job list, with the real tool and fixture files.
#include "ExtractionRun.h"
#include "EngineFakes.h"
#include "RecordingMessages.h"
#include "StandInTool.h"
#include "SwfWriter.h"
#include "ToolRunner.h"

#include "ChildProcesses.h"
#include "PrivateRunFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavon {
namespace {

using namespace swfwriter;
using test::RecordingMessages;

using test::Bar;
using test::Pointer;
using test::Rows;

class ExtractionRunTest : public testing::Test, protected test::RunSurroundings {
protected:
    // The default {false, true, ""} is the setting whose closing text says "next to each file";
    // tests that want a chosen folder assign {true, false, folder}, and the refusal cases show
    // that a folder is checked even when both flags are false.
    Destination destination{false, true, ""};
    // Runs through parts.fileStarted each time a file begins, so a test can act in the middle of a
    // run: move rows, ask to stop, append a row, remove a folder or swap a file for a FIFO.
    std::function<void()> duringRun = [] {};
    QString tool = test::programFolder() + "/swfextract";
    // Default pacing; only the slow-call test sets its own, so the waiting counter advances in
    // milliseconds.
    WaitPacing pacing = {};
    // Every folder handed to the openFolder hook, in call order, for the open-folder test to
    // compare.
    QStringList opened;
    // What the openFolder hook reports back; false makes the run follow up with a warning that
    // names the folder.
    bool openerWorks = true;

    // Builds a fresh run from the fixture's current fields; the lambdas capture this, so
    // destination, duringRun and openerWorks are read when the run asks for them, not when it is
    // built.
    std::unique_ptr<ExtractionRun> makeRun() {
        ExtractionRun::Parts parts{
            jobs, [this] { return destination; }, bar, pointer, messages, reporter, procedure,
            tool};
        // Called at each file start; duringRun is read at call time, so a test may assign it after
        // makeRun.
        parts.fileStarted = [this] { duringRun(); };
        parts.pacing = pacing;
        // Records the folder and answers with openerWorks, standing in for the desktop's folder
        // opener.
        parts.openFolder = [this](const QString& folder) {
            opened << folder;
            return openerWorks;
        };
        // Run folders go under runBase; when it does not exist the run goes on without a folder,
        // as the private-folder test shows.
        parts.runFolderBase = runBase();
        return std::make_unique<ExtractionRun>(std::move(parts));
    }

    // Not created here: tests that need a run folder make it first with mkpath.
    QString runBase() const { return dir.filePath("run-base"); }

    // Starts the run and lets the event loop drive it to its end.
    static void runToEnd(ExtractionRun& run) {
        // The loop is connected before start, so a finished signal sent while start is still
        // running is not missed.
        QEventLoop loop;
        QObject::connect(&run, &ExtractionRun::finished, &loop, &QEventLoop::quit);
        run.start();
        // A refused start never enters the run; without this check loop.exec would wait for a
        // finished signal that is not coming.
        if (run.isExtracting()) {
            loop.exec();
        }
    }
    // The temporary run lives until this statement ends, that is, until after its loop has
    // returned.
    void runToEnd() { runToEnd(*makeRun()); }

    // Writes a zlib-compressed SWF at dir/relative with `images` JPEG tags (21) carrying ids
    // 1..images. Each id seeds its own 8x8 gradient, so the pictures differ. Parent folders are
    // made first, and a repeat call overwrites the same path.
    QString swf(const QString& relative, int images = 2) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        SwfBuilder b;
        for (int id = 1; id <= images; ++id) {
            b.tag(21,
                  defineBitsJpeg2(uint16_t(id), encodeJpeg(gradientPicture(8, 8, uint32_t(id)))));
        }
        // encodeName gives the local 8-bit form of the path, so names with non-ASCII characters
        // reach the right file.
        writeFile(QFile::encodeName(path).toStdString(), b.end().build(Compression::Zlib));
        return path;
    }

    // Lists only the .jpg and .png files directly in dir/folder, sorted by name; an empty folder
    // string lists dir itself.
    QStringList images(const QString& folder) const {
        QStringList names =
            QDir(dir.filePath(folder)).entryList({"*.jpg", "*.png"}, QDir::Files, QDir::Name);
        return names;
    }

    // A stand-in tool: a script that lists `listing` for every file, and for
    // an image runs `image` (by default it writes the -o file and ends well).
    // Every call appends its arguments and SWFEXTRACT_RUN_DIR to the log.
    QString scriptTool(const QString& listing,
                       const QString& image = imageCall(true, {}, "$done")) {
        return test::writeStandInTool(dir.filePath("tool.sh"),
                                      "echo \"$* run=$SWFEXTRACT_RUN_DIR\" >> '" + log() +
                                          "'\n"
                                          "if [ \"$1\" != -j ] && [ \"$1\" != -p ]; then "
                                          "printf '%s\\n' '" +
                                          listing + "'; exit $done; fi\n" + image);
    }
    // An image call that writes the -o file or not, says `line` about its file
    // (when given) and exits with `status` ("$failed").
    static QString imageCall(bool writes, const QString& line, const QString& status) {
        return QString(writes ? "printf x > \"$5\"\n" : "") +
               (line.isEmpty() ? QString() : "echo 'swfextract: '\"$3\"': " + line + "' >&2\n") +
               "exit " + status + "\n";
    }
    QString log() const { return dir.filePath("calls.log"); }
    // Missing log means no call was made, or a test removed the log before this run; either way
    // the result is an empty list.
    QStringList calls() const {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        // One line per call; SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

// Beside each file: a/one.swf gives ids 1 and 2 and b/two.swf gives id 1, which is 3 in all, named
// <base>_<id>.jpg. messages.shown is not cleared, so the second run's box is index 1.
TEST_F(ExtractionRunTest, ImagesGoBesideEachSourceOrIntoTheChosenFolder) {
    jobs.rows = {swf("a/one.swf"), swf("b/two.swf", 1)};
    runToEnd();
    EXPECT_EQ(images("a"), (QStringList{"one_1.jpg", "one_2.jpg"}));
    EXPECT_EQ(images("b"), QStringList{"two_1.jpg"});
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Done.\r\n3 images written next to each file.");
    EXPECT_EQ(messages.shown[0].title, applicationTitle());
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::Ok);

    // The second run uses the same two files, now with a chosen folder: all three images land in
    // out, and the box offers to open the folder.
    QDir(dir.path()).mkdir("out");
    destination = {true, false, dir.filePath("out")};
    runToEnd();
    EXPECT_EQ(images("out"), (QStringList{"one_1.jpg", "one_2.jpg", "two_1.jpg"}));
    // The folder is quoted with one trailing slash added, ahead of the final full stop.
    EXPECT_EQ(messages.shown[1].text, "Done.\r\n3 images written to " + dir.filePath("out") + "/.");
    EXPECT_EQ(messages.shown[1].buttons, MessageButtons::OkOpenFolder);
}

TEST_F(ExtractionRunTest, OpenFolderShowsTheFolderOrSaysWhyNot) {
    QDir(dir.path()).mkdir("out");
    // The trailing "//" tests folding: the opener receives out with a single "/".
    destination = {true, false, dir.filePath("out") + "//"};
    jobs.rows = {swf("a.swf", 1)};
    // Makes the recorded closing box lead to the openFolder hook.
    messages.openFolder = true;
    runToEnd();
    EXPECT_EQ(opened, QStringList{dir.filePath("out") + "/"});
    // Opening worked, so no further box is shown after the closing one.
    EXPECT_EQ(messages.shown.size(), 1);

    openerWorks = false;
    // This second run adds its closing box (index 1) and then the warning (index 2), because the
    // opener now reports failure.
    runToEnd();
    ASSERT_EQ(messages.shown.size(), 3);
    EXPECT_EQ(messages.shown[2].text, folderNotOpenedText(dir.filePath("out") + "/"));
    EXPECT_EQ(messages.shown[2].icon, MessageIcon::Warning);
}

// The names hold quotes, $(), semicolons, a leading dash, a newline, non-ASCII text, backticks and
// text that looks like listing output. Each must reach the tool as a single argument.
TEST_F(ExtractionRunTest, HostileNamesAreOneArgumentAndNothingRuns) {
    const QStringList names = {
        "quote\"s'.swf", "$(touch pwned).swf", "semi;touch pwned;.swf", "-rf.swf",
        "new\nline.swf", "Ünïcødé 日本.swf",   "back`touch pwned`.swf", "x JPEGs: ID(s) 9.swf",
    };
    // One image each, so 8 in all.
    for (const QString& name : names) {
        jobs.rows << swf("h/" + name, 1);
    }
    runToEnd();
    for (const QString& name : names) {
        // The base is everything before the last dot, so "x JPEGs: ID(s) 9.swf" must still give "x
        // JPEGs: ID(s) 9_1.jpg".
        const QString base = name.left(name.lastIndexOf('.'));
        EXPECT_TRUE(QFile::exists(dir.filePath("h/" + base + "_1.jpg"))) << name.toStdString();
    }
    EXPECT_EQ(messages.shown[0].text, "Done.\r\n8 images written next to each file.");
    // No "pwned" file in h or in the working folder shows that no shell ran the embedded commands.
    EXPECT_FALSE(QFile::exists(dir.filePath("h/pwned")));
    EXPECT_FALSE(QFile::exists("pwned"));
}

// Rows 1 and 3 are the same path; the second swf call rewrites it, still with 2 images. The run
// extracts it once: 2 + 1 + 1 = 4 images, not 6.
TEST_F(ExtractionRunTest, SameNamedSourcesNeverOverwriteEachOther) {
    QDir(dir.path()).mkdir("out");
    destination = {true, false, dir.filePath("out") + "/"};
    jobs.rows = {swf("a/clip.swf", 2), swf("b/clip.swf", 1), swf("a/clip.swf", 2),
                 swf("c/clip.swf", 1)};
    runToEnd();
    // b/clip becomes "clip (2)" and c/clip becomes "clip (3)", numbered in row order. They sort
    // first because ' ' comes before '_'.
    EXPECT_EQ(images("out"),
              (QStringList{"clip (2)_1.jpg", "clip (3)_1.jpg", "clip_1.jpg", "clip_2.jpg"}));
    // The closing message says which file each new name stands for.
    ASSERT_EQ(messages.shown.size(), 1);
    // destination.folder already ends in "/", so only "." follows it. jobs.rows[1] and [3] are the
    // b and c files.
    EXPECT_EQ(messages.shown[0].text,
              "Done.\r\n4 images written to " + destination.folder +
                  ".\r\n1 row repeats a file listed above it; the file was extracted once."
                  "\r\n\r\nNamed apart from an earlier file of the same name in the same folder "
                  "(new name \u2190 file):\r\nclip (2) \u2190 " +
                  jobs.rows[1] + "\r\nclip (3) \u2190 " + jobs.rows[3]);
    // Counting hidden files too shows that the run left nothing behind in out beyond the four
    // images.
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// Each file that could not be read is named once, its own reason after its
// path, under the common sentences; one without pictures is no failure and
// is named in a group of its own after the failures.
TEST_F(ExtractionRunTest, FilesThatYieldNothingAreNamedWithTheirOwnReason) {
    // Tag 9 with three bytes is the only tag, so the file is a valid SWF with no picture in it.
    const QString empty = dir.filePath("empty.swf");
    SwfBuilder b;
    b.tag(9, Bytes{0, 0, 0}).end();
    writeFile(empty.toStdString(), b.build(Compression::None));
    const QString text = dir.filePath("notes.swf");
    // Four bytes with none of the three signatures.
    writeFile(text.toStdString(), Bytes{'n', 'o', 'p', 'e'});
    const QString zero = dir.filePath("zero.swf");
    writeFile(zero.toStdString(), Bytes{});
    const QString header = dir.filePath("header.swf");
    // "FWS", version 10 and a stated length of 200, but the file stops after these 8 bytes.
    writeFile(header.toStdString(), Bytes{'F', 'W', 'S', 10, 200, 0, 0, 0});
    // Never created, so opening it fails with "No such file or directory".
    const QString gone = dir.filePath("gone.swf");
    const QString locked = dir.filePath("locked.swf");
    writeFile(locked.toStdString(), Bytes{'F', 'W', 'S', 10, 200, 0, 0, 0});
    // No permission bits at all, so opening fails for every user except root.
    QFile::setPermissions(locked, {});
    // Root ignores permission bits, so the expected reason depends on this.
    const bool root = ::geteuid() == 0; // reads it all the same
    // Failures are expected in row order (text, zero, header, gone, locked); good.swf is absent
    // from the failure list and empty.swf is named only in the no-pictures group at the end.
    jobs.rows = {text, swf("good.swf"), empty, zero, header, gone, locked};
    runToEnd();
    ASSERT_EQ(messages.shown.size(), 1);
    const QString message = messages.shown[0].text;
    // Root reads the locked file all the same, as the header it holds.
    const QString lockedLine = locked + (root ? ": the data ends before the frame header\r\n"
                                              : ": cannot open the file: Permission denied\r\n");
    // Each failure line is "<path>: <reason>", followed by one shared explanation and then the
    // no-pictures group.
    EXPECT_EQ(message,
              "Finished with errors.\r\n2 images written next to each file.\r\n\r\nThe following "
              "files: \r\n" +
                  text + ": not an SWF file (no FWS, CWS or ZWS signature)\r\n" + zero +
                  ": the file is empty\r\n" + header +
                  ": the data ends before the frame header\r\n" + gone +
                  ": cannot open the file: No such file or directory\r\n" + lockedLine +
                  "\r\n\r\nSWF could not be read or SWF does not contain any images to "
                  "extract. \r\n\r\nPlease try opening these SWF files in your web browser "
                  "(Google Chrome for example) to see if they actually play like valid SWF files "
                  "or have images that can be extracted.\r\n\r\n1 file holds no pictures:\r\n" +
                  empty);

    // Each row says how its file fared.
    EXPECT_EQ(jobs.statuses.value(jobs.rows[1]).status, RowStatus::Written);
    EXPECT_EQ(jobs.statuses.value(jobs.rows[1]).reason, "2 images written");
    EXPECT_EQ(jobs.statuses.value(text).status, RowStatus::Failed);
    EXPECT_EQ(jobs.statuses.value(text).reason,
              "Nothing extracted: not an SWF file (no FWS, CWS or ZWS signature)");
    EXPECT_EQ(jobs.statuses.value(empty).status, RowStatus::NoPictures);
    EXPECT_EQ(jobs.statuses.value(empty).reason, "Nothing to extract: it holds no pictures");
    // One status per row: all seven rows are recorded.
    EXPECT_EQ(jobs.statuses.size(), 7);

    messages.shown.clear();
    // With only the no-pictures file, the run ends as "Done." and not as "Finished with errors.".
    jobs.rows = {empty}; // a file without pictures is no failure
    runToEnd();
    EXPECT_EQ(messages.shown[0].text, "Done.\r\n0 images written next to each file.\r\n\r\n1 "
                                      "file holds no pictures:\r\n" +
                                          empty);
    // Statuses are replaced at each run, not added to the previous run's.
    EXPECT_EQ(jobs.statuses.size(), 1); // the last run's only
}

TEST_F(ExtractionRunTest, TheBarFollowsTheFilesAndReturnsToIdle) {
    // Four rows of one image each, so every file is a quarter of the bar.
    jobs.rows = {swf("1.swf", 1), swf("2.swf", 1), swf("3.swf", 1), swf("4.swf", 1)};
    QStringList texts;
    QList<bool> busy;
    // Sampled as each file starts, showing the file's name and the busy pointer while it is
    // handled.
    duringRun = [&] {
        texts << bar.text();
        busy << pointer.busy;
    };
    runToEnd();
    // After file n of 4 the bar is at n·25; the final 0 is its return to idle.
    EXPECT_EQ(bar.values, (QList<double>{25, 50, 75, 100, 0}));
    EXPECT_EQ(texts, (QStringList{"Processing: 1.swf", "Processing: 2.swf", "Processing: 3.swf",
                                  "Processing: 4.swf"}));
    EXPECT_EQ(busy, (QList<bool>{true, true, true, true}));
    // The idle caption comes back once the run ends.
    EXPECT_EQ(bar.text(), "Progress Bar");
    EXPECT_FALSE(pointer.busy);
}

TEST_F(ExtractionRunTest, ASlowCallShowsTheCounterAndNudgesTheBar) {
    // A tool that takes its time: the counter and nudges of the runner show.
    const QString release = dir.filePath("release");
    // The listing call prints one JPEG id. The image call then loops every 10 ms until the release
    // file exists, so it lasts as long as the test wants and shows the runner's waiting counter.
    tool = test::writeStandInTool(dir.filePath("slow.sh"),
                                  "if [ \"$1\" != -j ]; then echo '" + test::jpegListing("1") +
                                      "'; exit $done; fi\n"
                                      "while [ ! -e '" +
                                      release + "' ]; do sleep 0.01; done\nprintf x > \"$5\"\n");
    ASSERT_FALSE(tool.isEmpty());
    // A fast pace, so the counter text and the bar nudges appear within milliseconds.
    pacing = {std::chrono::milliseconds(1), 2, 3};
    jobs.rows = {dir.filePath("a.swf"), dir.filePath("b.swf")};
    // Records every caption and creates the release file once the counter reaches 7, so the image
    // call is kept waiting through several nudges.
    class WatchingBar : public Bar {
    public:
        QString release;
        QStringList texts;
        void setText(const QString& t) override {
            Bar::setText(t);
            texts << t;
            if (t.endsWith("Please wait.. 7")) {
                // Opening for writing creates the empty file; the temporary QFile closes it at the
                // end of the statement.
                QFile(release).open(QIODevice::WriteOnly);
            }
        }
    };
    WatchingBar watching;
    watching.release = release;
    // Built by hand, because makeRun would pass the fixture's bar and not the watching one.
    ExtractionRun::Parts parts{
        jobs, [this] { return destination; }, watching, pointer, messages, reporter, procedure,
        tool};
    parts.pacing = pacing;
    parts.runFolderBase = runBase();
    ExtractionRun run(std::move(parts));
    runToEnd(run);
    EXPECT_EQ(watching.texts.mid(0, 3),
              (QStringList{"Processing: a.swf", "Processing: a.swf, Please wait.. 0",
                           "Processing: a.swf, Please wait.. 1"}));
    // Two rows: step 5, limit 95; nudges at counters 0, 3 and 6 from 50.
    EXPECT_EQ(watching.values.mid(0, 4), (QList<double>{50, 50, 55, 60}));
    EXPECT_TRUE(watching.texts.contains("Processing: a.swf"));
}

// A run that cannot start says why in plain words, naming the folder.
TEST_F(ExtractionRunTest, RefusalsLeavePointerAndBarUntouched) {
    // A plain file, used as a chosen "folder" in the last case.
    const QString file = dir.filePath("plain");
    QFile(file).open(QIODevice::WriteOnly);
    // Each case is a refused start and the exact text it must show.
    struct Case {
        QStringList rows;
        Destination destination;
        QString message;
    } cases[] = {
        {{}, {false, true, ""}, "No files added."},
        {{"x.swf"}, {true, false, ""}, "Please choose a folder for the images."},
        {{"x.swf"}, {true, false, "  "}, "Please choose a folder for the images."},
        {{"x.swf"},
         {true, false, "/no/such/folder"},
         "Folder does not exist. Please select another folder.\r\n\r\n/no/such/folder"},
        {{"x.swf"},
         {false, false, "/no/such/folder"},
         "Folder does not exist. Please select another folder.\r\n\r\n/no/such/folder"},
        {{"x.swf"},
         {true, false, file},
         file + " is a file, not a folder. Please select a folder."},
    };
    // bar.values is never cleared between cases; it can stay empty only if no refused case touches
    // the bar.
    for (const Case& c : cases) {
        jobs.rows = c.rows;
        destination = c.destination;
        messages.shown.clear();
        auto run = makeRun();
        // Refusals happen inside start, so no event loop is needed.
        run->start();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_EQ(pointer.changes, 0);
        EXPECT_TRUE(bar.values.isEmpty());
        EXPECT_FALSE(run->isExtracting());
    }
}

TEST_F(ExtractionRunTest, StartDuringARunDoesNothingAndRowsAddedAreNotRun) {
    // Rows are one image each; the row added during the run must not be extracted by this run.
    jobs.rows = {swf("a.swf", 1), swf("b.swf", 1)};
    auto run = makeRun();
    int clicks = 0;
    // Only at the first file start: a second start while the run is going, then a new row.
    duringRun = [&] {
        if (clicks++ == 0) {
            run->start(); // ignored: a run is under way
            jobs.append(dir.filePath("late.swf"));
        }
    };
    runToEnd(*run);
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text,
              "Done.\r\n2 images written next to each file.\r\n1 file added during the run was "
              "not extracted; it is still in the list.");
    EXPECT_FALSE(run->isExtracting());
    // The first file is 1/2 of the bar. After the third row appears, the second file is 2 of 3
    // rows, about 66.7.
    EXPECT_EQ(bar.values.mid(0, 2), (QList<double>{50, 2.0 / 3 * 100})); // the share shrinks
    // The late row is still in the list, so a new start picks it up right away; abandon ends that
    // run without waiting.
    run->start(); // a new run starts at once, now with three rows
    EXPECT_TRUE(run->isExtracting());
    run->abandon();
}

// Rows moved while the run goes on: the run follows the files, so each file
// of the list at the start is extracted once, where its row stands at its turn.
TEST_F(ExtractionRunTest, MovedRowsAreFollowedAndEveryFileIsExtractedOnce) {
    // Each file lists ids 1 and 2, so every extracted file adds 2 images and two "-j" calls.
    tool = scriptTool(test::jpegListing("1, 2"));
    const QString a = dir.filePath("a.swf");
    const QString b = dir.filePath("b.swf");
    const QString c = dir.filePath("c.swf");
    struct Case {
        const char* name;
        QStringList rows;
        // Applied once, at the first file start, by rewriting the row texts in place.
        QStringList afterFirstStarts; // the list once the first file has begun
        // Files in the order of their "-j 1" calls; a file listed twice appears once.
        QStringList order;            // the files' image calls, in order
    } cases[] = {
        {"third row dragged to the top", {a, b, c}, {c, a, b}, {a, c, b}},
        {"first row dragged to the bottom", {a, b, c}, {b, c, a}, {a, b, c}},
        {"middle row dragged down", {a, b, c}, {a, c, b}, {a, c, b}},
        {"a file listed twice", {a, b, a}, {a, b, a}, {a, b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(log());
        // Removes last case's images from dir so the image count is this case's alone.
        for (const QString& image : images("")) {
            QFile::remove(dir.filePath(image));
        }
        messages.shown.clear();
        jobs.rows = c.rows;
        bool moved = false;
        duringRun = [&] {
            if (!moved) {
                moved = true;
                for (int row = 1; row <= jobs.count(); ++row) {
                    // Rows are numbered from 1 here, hence row - 1 into the list.
                    jobs.setRowText(row, c.afterFirstStarts[row - 1]); // as dragging exchanges
                }
            }
        };
        runToEnd();
        QStringList firstImages;
        for (const QString& call : calls()) {
            if (call.startsWith("-j 1 ")) {
                firstImages << call.section(' ', 2, 2);
            }
        }
        EXPECT_EQ(firstImages, c.order);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown[0].text.startsWith(
            QString("Done.\r\n%1 images written next to each file.").arg(2 * c.order.size())))
            << messages.shown[0].text.toStdString();
        // Two images per file extracted, so "a file listed twice" expects 4, not 6.
        EXPECT_EQ(images("").size(), 2 * c.order.size());
    }
}

TEST_F(ExtractionRunTest, StopIsAskedAndRefusedOrAccepted) {
    // Three ids per file: one listing call and three image calls, 4 calls per file.
    tool = scriptTool(test::jpegListing("1, 2, 3"));
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        QFile::remove(log());
        messages.shown.clear();
        // The recorded box gives this answer to the stop question.
        messages.answer = answer;
        jobs.rows = {dir.filePath("a.swf"), dir.filePath("b.swf"), dir.filePath("c.swf")};
        auto run = makeRun();
        int files = 0;
        duringRun = [&] {
            if (++files == 2) {
                // Asked when the second file starts.
                run->askToStop(); // while b.swf is about to be listed
            }
        };
        runToEnd(*run);
        ASSERT_EQ(messages.shown.size(), 2);
        EXPECT_EQ(messages.shown[0].text, "Stop extracting after the current image?");
        EXPECT_EQ(messages.shown[0].buttons, MessageButtons::YesNo);
        if (answer == MessageAnswer::No) {
            // Refused: all three files run, 3 × 4 = 12 calls and 3 × 3 = 9 images.
            EXPECT_EQ(calls().size(), 12);
            EXPECT_EQ(messages.shown[1].text, "Done.\r\n9 images written next to each file.");
        } else {
            // The listing of b.swf that was under way ends the run.
            EXPECT_EQ(calls().size(), 5);
            EXPECT_EQ(messages.shown[1].text,
                      "Stopped.\r\nExtracting was stopped after 1 of 3 files.\r\n"
                      "3 images written next to each file.");
        }
        EXPECT_FALSE(run->isExtracting());
    }
}

TEST_F(ExtractionRunTest, TheRunGoesOnWhileADialogIsOpen) {
    // PNG ids 4 and 5, so image calls start with "-p"; with 3 files that is 3 × (1 + 2) = 9 calls
    // and 6 images.
    tool = scriptTool(test::pngListing("4, 5"));
    jobs.rows = {dir.filePath("a.swf"), dir.filePath("b.swf"), dir.filePath("c.swf")};
    auto run = makeRun();
    // A modal dialog opened by the user at the first file: a nested event loop
    // that stays open until the run has ended on its own.
    int callsSeenByTheDialog = -1;
    int callsWhenOpened = -1;
    bool dialogOpened = false;
    duringRun = [&] {
        if (dialogOpened) {
            return;
        }
        dialogOpened = true;
        // The zero-delay timer opens the nested loop from the run's own event handling, as a modal
        // dialog would.
        QTimer::singleShot(0, run.get(), [&] {
            callsWhenOpened = int(calls().size());
            QEventLoop dialog;
            QObject::connect(run.get(), &ExtractionRun::finished, &dialog, &QEventLoop::quit);
            // A limit so that a run which never finishes cannot hang the test.
            QTimer::singleShot(30000, &dialog, &QEventLoop::quit); // never for ever
            dialog.exec();
            // Runs only after the nested loop has quit, so this shows what the run did while the
            // dialog stood open.
            callsSeenByTheDialog = int(calls().size());
        });
    };
    QEventLoop loop;
    QObject::connect(run.get(), &ExtractionRun::finished, &loop, &QEventLoop::quit);
    run->start();
    loop.exec();
    EXPECT_EQ(calls().size(), 9);
    EXPECT_EQ(messages.shown.last().text, "Done.\r\n6 images written next to each file.");
    // Lets the dialog's lambda finish and record its count before the checks below.
    QCoreApplication::processEvents(); // the dialog closes after the run it watched
    EXPECT_EQ(callsSeenByTheDialog, 9);
    EXPECT_GE(callsWhenOpened, 0);
    // The dialog opened during the first file, before three calls had been logged.
    EXPECT_LT(callsWhenOpened, 3);
    // The image calls in order, one after the other; every file listed once
    // (the next file's listing may start before this file's calls).
    QStringList listings;
    QStringList images;
    // "-p id file" keeps the image calls; any other line is a listing call whose first word is its
    // file.
    for (const QString& call : calls()) {
        if (call.startsWith("-p ")) {
            images << call.section(' ', 0, 2);
        } else {
            listings << call.section(' ', 0, 0);
        }
    }
    // Listings may overlap with the previous file's image calls, so their order is not checked;
    // sorting shows each file was listed exactly once.
    listings.sort();
    EXPECT_EQ(listings, jobs.rows);
    EXPECT_EQ(images.first(), "-p 4 " + jobs.rows[0]);
    EXPECT_EQ(images.last(), "-p 5 " + jobs.rows[2]);
}

TEST_F(ExtractionRunTest, FailedImagesAreCountedAndNamedWithTheirReason) {
    // Each image call writes nothing, prints its reason and exits with $failed.
    tool = scriptTool(
        test::jpegListing("1, 2"),
        imageCall(false, "cannot write the image: write: No space left on device", "$failed"));
    jobs.rows = {dir.filePath("a.swf"), dir.filePath("b.swf")};
    runToEnd();
    ASSERT_EQ(messages.shown.size(), 1);
    // 2 files × 2 ids = 4 failed images. They are grouped under the part of the tool's line after
    // its last ": ", with one line per file.
    EXPECT_EQ(messages.shown[0].text,
              "Finished with errors.\r\n0 images written next to each file.\r\n\r\n"
              "4 images could not be written:\r\n\r\n"
              "No space left on device (4 images):\r\n" +
                  jobs.rows[0] + ": ids 1, 2\r\n" + jobs.rows[1] + ": ids 1, 2");
}

// A picture whose stored data is damaged is written as the file holds it, and
// the closing message counts it as written but names it with the tool's reason;
// so is a lossless picture written from its pixels while its data fails its checksum.
TEST_F(ExtractionRunTest, AWrittenPictureWithDamagedDataIsCountedAndNamed) {
    const QString path = dir.filePath("mixed.swf");
    // A valid PNG whose last byte, part of the IEND chunk's CRC, is flipped.
    Bytes png = encodePng(gradientPicture(8, 8, 7), false);
    png[png.size() - 1] ^= 0xff; // the checksum of IEND
    // Flipping the last byte breaks the checksum of the compressed pixel data (as stated on the
    // next line); id 3 gives mixed_3.png.
    Bytes lossless = defineBitsLossless(3, 5, gradientPicture(8, 8, 3));
    lossless.back() ^= 0x01; // the checksum of the compressed pixels
    SwfBuilder b;
    // A sound JPEG, id 1, as a control.
    b.tag(21, defineBitsJpeg2(1, encodeJpeg(gradientPicture(8, 8, 1))));
    b.tag(21, defineBitsJpeg2(2, png));
    b.tag(20, lossless);
    writeFile(QFile::encodeName(path).toStdString(), b.end().build(Compression::Zlib));
    jobs.rows = {path};
    runToEnd();
    // All three are written, the two damaged ones as PNG.
    EXPECT_EQ(images(""), (QStringList{"mixed_1.jpg", "mixed_2.png", "mixed_3.png"}));
    ASSERT_EQ(messages.shown.size(), 1);
    // One group per reason, each with its own count; a damaged image still counts among the 3
    // written.
    EXPECT_EQ(messages.shown[0].text,
              "Finished with errors.\r\n3 images written next to each file.\r\n\r\n"
              "2 images written as stored in the file, but damaged:\r\n\r\n"
              "the embedded PNG is damaged: chunk IEND fails its checksum (1 image):\r\n" +
                  path +
                  ": id 2\r\n\r\n"
                  "the picture's data is damaged: the compressed pixel data fails its checksum "
                  "(1 image):\r\n" +
                  path + ": id 3");
    // Some images written and some damaged gives the Partly status; its reason names the first
    // damage.
    EXPECT_EQ(jobs.statuses.value(path).status, RowStatus::Partly);
    EXPECT_EQ(jobs.statuses.value(path).reason,
              "3 images written; 2 images damaged: the embedded PNG is damaged: chunk IEND fails "
              "its checksum");
}

// The tool's exit status decides how a call ended; its line is only shown.
// A picture is counted as written with damaged data only when the status
// says so and the file is there.
TEST_F(ExtractionRunTest, TheToolsStatusDecidesWhetherAPictureWasWrittenDamaged) {
    // Text the real tool could print; the cases pair it with different statuses.
    const QString damage = "the embedded PNG is damaged: chunk IEND fails its checksum";
    const struct {
        const char* name;
        QString image;
        const char* message;
    } cases[] = {
        {"damaged, in the tool's words", imageCall(true, damage, "$damaged"),
         "Finished with errors.\r\n1 image written next to each file.\r\n\r\n"
         "1 image written as stored in the file, but damaged:\r\n\r\n"
         "the embedded PNG is damaged: chunk IEND fails its checksum (1 image):\r\n"
         "%1: id 1"},
        {"damaged, in other words", imageCall(true, "kaputt", "$damaged"),
         "Finished with errors.\r\n1 image written next to each file.\r\n\r\n"
         "1 image written as stored in the file, but damaged:\r\n\r\n"
         "kaputt (1 image):\r\n%1: id 1"},
        {"a failure that speaks of damage", imageCall(true, damage, "$failed"),
         "Finished with errors.\r\n0 images written next to each file.\r\n\r\n"
         "1 image could not be written:\r\n\r\n"
         "chunk IEND fails its checksum (1 image):\r\n%1: id 1"},
        {"damaged, but no file", imageCall(false, damage, "$damaged"),
         "Finished with errors.\r\n0 images written next to each file.\r\n\r\n"
         "1 image could not be written:\r\n\r\n"
         "chunk IEND fails its checksum (1 image):\r\n%1: id 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // The output file's presence decides the damaged case, so the previous case's file must
        // go.
        QFile::remove(dir.filePath("a_1.png"));
        tool = scriptTool(test::pngListing("1"), c.image);
        jobs.rows = {dir.filePath("a.swf")};
        runToEnd();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].text, QString(c.message).arg(jobs.rows[0]));
    }
}

// A file whose listing stops at damage: the images read before it are
// extracted, and the closing message says the file had a problem.
TEST_F(ExtractionRunTest, AListingCutShortByDamageIsReportedAndWhatItListedIsWritten) {
    const QString cut = dir.filePath("cut.swf");
    SwfBuilder b;
    for (int id = 1; id <= 3; ++id) {
        // Three 8x8 JPEG tags, ids 1 to 3.
        b.tag(21, defineBitsJpeg2(uint16_t(id), encodeJpeg(gradientPicture(8, 8, uint32_t(id)))));
    }
    // Uncompressed, so cutting bytes cuts the tag data itself.
    Bytes bytes = b.end().build(Compression::None);
    // Per the note, the cut lands inside the third tag, so only ids 1 and 2 can be listed.
    bytes.resize(bytes.size() - 100); // into the third picture's tag
    writeFile(QFile::encodeName(cut).toStdString(), bytes);
    jobs.rows = {cut};
    runToEnd();
    EXPECT_EQ(images(""), (QStringList{"cut_1.jpg", "cut_2.jpg"}));
    ASSERT_EQ(messages.shown.size(), 1);
    const QString text = messages.shown[0].text;
    EXPECT_TRUE(text.startsWith("Finished with errors.\r\n2 images written next to each file."))
        << text.toStdString();
    // The problem section names the cut file followed by the tool's own reason.
    EXPECT_TRUE(text.contains("The tool reported a problem with these files; images after it may "
                              "be missing:\r\n" +
                              cut + ": "))
        << text.toStdString();
}

// A row that is a FIFO, from the start or put in place of its file at its turn
// (after the file was listed ahead, so it is listed anew): the run ends by
// itself, and the closing message names the row with the tool's reason.
TEST_F(ExtractionRunTest, ARowThatIsAFifoEndsTheRunPromptlyWithAReason) {
    struct Case {
        const char* name;
        bool fromTheStart;
    };
    const QList<Case> cases = {
        {"a FIFO from the start", true},
        {"a FIFO in place of a listed file", false},
    };
    for (const Case& c : cases) {
        // A separate name per case, so the first case's FIFO is not in the way.
        const QString fifo = dir.filePath(QString("fifo-%1.swf").arg(c.fromTheStart));
        const QByteArray fifoName = QFile::encodeName(fifo);
        if (c.fromTheStart) {
            ASSERT_EQ(::mkfifo(fifoName.constData(), 0600), 0);
        } else {
            // A real SWF at first, so the run can list it ahead of its turn.
            swf(QFileInfo(fifo).fileName());
        }
        // a.swf's 2 images are written before the FIFO is reached.
        jobs.rows = {swf("a.swf"), fifo};
        int started = 0;
        duringRun = [&] {
            // At the second file's start, the listed file is swapped for a FIFO under the same
            // name.
            if (++started == 2 && !c.fromTheStart) {
                ASSERT_EQ(::unlink(fifoName.constData()), 0);
                ASSERT_EQ(::mkfifo(fifoName.constData(), 0600), 0);
            }
        };
        // Only a guard against hanging the test run: a call waiting on the FIFO
        // is released by opening its other end, and the run counted as stuck.
        bool stuck = false;
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [&] {
            // Opening the write end without blocking fails with ENXIO while no reader is waiting,
            // so success means some call is blocked on the FIFO; opening it releases that call.
            const int writer = ::open(fifoName.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                stuck = true;
                ::close(writer);
            }
        });
        // Twenty seconds, far longer than a prompt run needs.
        guard.start(20000);
        messages.shown.clear();
        runToEnd();
        EXPECT_FALSE(stuck) << c.name;
        ASSERT_EQ(messages.shown.size(), 1) << c.name;
        const QString text = messages.shown[0].text;
        // a.swf's images count as written; the FIFO makes the run end with errors.
        EXPECT_TRUE(text.startsWith("Finished with errors.\r\n2 images written"))
            << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(fifo + ": not a regular file"))
            << c.name << ": " << text.toStdString();
    }
}

// Mounts a small file system at `folder` (only where this user may mount).
bool mountSmall(const QString& folder, const QString& options) {
    // Succeeds only if mount ran, exited normally and returned 0; otherwise callers skip or fail
    // the case.
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", options, "tmpfs", folder});
    // waitForFinished uses Qt's default timeout of 30 s.
    return mount.waitForFinished() && mount.exitStatus() == QProcess::NormalExit &&
           mount.exitCode() == 0;
}
void unmount(const QString& folder) {
    QProcess::execute("umount", {folder});
}
void fillUp(const QString& folder) {
    // Writes 4 KiB blocks until a write is short or a flush fails, which on a small tmpfs means it
    // is full.
    QFile filler(folder + "/filler");
    if (filler.open(QIODevice::WriteOnly)) {
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
}

// Failing destinations with the real tool: each gives its reason and the counts.
TEST_F(ExtractionRunTest, FailingDestinationsGiveTheirReasonAndCounts) {
    const QString out = dir.filePath("out");
    bool mounted = false;
    struct Case {
        const char* name;
        // Sets up the case and returns false when it cannot be done on this machine.
        std::function<bool()> arrange; // false: not possible here
        QString reason;
        int written;
        int failed;
    };
    const std::vector<Case> cases = {
        {"folder removed during the run",
         [&] {
             // The counter is kept inside the lambda, so each assignment starts again at 0.
             duringRun = [&, files = 0]() mutable {
                 if (++files == 2) {
                     // one.swf's two images are already written; two.swf's two then have nowhere
                     // to go.
                     QDir(out).removeRecursively(); // as two.swf begins
                 }
             };
             return true;
         },
         "No such file or directory", 2, 2},
        {"name too long",
         [&] {
             // Replaces the two rows set in the loop. 250 + 6 = 256 characters is more than the
             // usual 255-byte name limit.
             jobs.rows = {swf(QString(250, 'n') + ".swf", 2)}; // "_1.jpg" makes it too long
             return true;
         },
         "File name too long", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        destination = {true, false, out};
        // Both cases start from these rows, and an arrange step may replace them.
        jobs.rows = {swf("one.swf", 2), swf("two.swf", 2)};
        duringRun = [] {};
        messages.shown.clear();
        mounted = false;
        if (!c.arrange()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": not possible here\n";
            continue;
        }
        runToEnd();
        if (mounted) {
            unmount(out);
        }
        // Gives the folder back its owner permissions so the next case can remove it.
        QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_EQ(messages.shown.size(), 1);
        const QString text = messages.shown[0].text;
        EXPECT_TRUE(text.startsWith(QString("Finished with errors.\r\n%1 image").arg(c.written)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString("%1 images could not be written:").arg(c.failed)))
            << text.toStdString();
        EXPECT_TRUE(
            text.contains(QString("\r\n\r\n%1 (%2 images):\r\n").arg(c.reason).arg(c.failed)))
            << text.toStdString();
        // The last row's ids 1 and 2 must be named as failed.
        EXPECT_TRUE(text.contains(jobs.rows.last() + ": ids 1, 2")) << text.toStdString();
        // Paths are joined without a doubled slash.
        EXPECT_FALSE(text.contains("//")) << text.toStdString();
    }
}

// A chosen folder that cannot take files is refused before any call, with
// the system's reason; nothing is listed or written.
TEST_F(ExtractionRunTest, AChosenFolderThatCannotTakeFilesIsRefusedBeforeAnyCall) {
    // Only matters if a call is made; the checks below expect none.
    tool = scriptTool(test::jpegListing("1"));
    const QString out = dir.filePath("out");
    const bool root = ::geteuid() == 0;
    bool mounted = false;
    struct Case {
        const char* name;
        std::function<bool()> arrange; // false: not possible here
        QString reason;
    };
    const std::vector<Case> cases = {
        {"read-only folder",
         [&] {
             // Root ignores permission bits, so only a read-only mount stops it from writing.
             if (root) {
                 return mounted = mountSmall(out, "ro,size=64k");
             }
             // For other users, dropping the write bit is enough.
             return QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner);
         },
         root ? "Read-only file system" : "Permission denied"},
        {"full file system",
         [&] {
             // A 64 KiB tmpfs, filled to the last block.
             mounted = mountSmall(out, "size=64k");
             fillUp(out);
             return mounted;
         },
         "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        QFile::remove(log());
        destination = {true, false, out};
        jobs.rows = {dir.filePath("one.swf")};
        messages.shown.clear();
        mounted = false;
        if (!c.arrange()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": not possible here\n";
            continue;
        }
        // No event loop: the check happens inside start.
        auto run = makeRun();
        run->start();
        // Read before unmounting, so the listing shows the mounted file system's contents.
        const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
        if (mounted) {
            unmount(out);
        }
        QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].text, "Images cannot be written to " + out + ": " + c.reason +
                                              ". Please select another folder.");
        EXPECT_FALSE(run->isExtracting());
        EXPECT_TRUE(calls().isEmpty());
        EXPECT_EQ(pointer.changes, 0);
        // The probe file made by the check, whose name starts ".pictavon-check", must be gone
        // again.
        EXPECT_FALSE(left.contains(QRegularExpression("^\\.pictavon-check")))
            << left.join(' ').toStdString();
    }
}

// Beside each file, each file's folder is tried as it comes: a file whose
// folder cannot take files is named with the reason and nothing is asked of it.
TEST_F(ExtractionRunTest, BesideEachFileAFolderThatCannotTakeFilesIsNamedAndSkipped) {
    // two.swf lists ids 1 and 2, so only it adds images.
    tool = scriptTool(test::jpegListing("1, 2"));
    const QString folder = dir.filePath("locked");
    QDir().mkpath(folder);
    const QString locked = folder + "/one.swf";
    // Root writes into any folder: a file system mounted read-only stops it.
    const bool root = ::geteuid() == 0;
    // Root needs a mount here; a user who cannot mount skips the test.
    if (root && !mountSmall(folder, "size=64k")) {
        GTEST_SKIP() << "cannot mount here";
    }
    // Created before the folder becomes read-only.
    QFile(locked).open(QIODevice::WriteOnly);
    if (root) {
        // Remounting read-only keeps one.swf but refuses new files.
        ASSERT_TRUE(mountSmall(folder, "remount,ro"));
    } else {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    // The locked file comes first, so the run must skip it and still reach two.swf.
    jobs.rows = {locked, dir.filePath("two.swf")};
    runToEnd();
    // Unmounted before checking, so the folder can be cleaned up whatever happens.
    if (root) {
        unmount(folder);
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text,
              "Finished with errors.\r\n2 images written next to each file.\r\n\r\n"
              "Nothing was extracted from these files, as their folder cannot take files:\r\n" +
                  locked + (root ? ": Read-only file system" : ": Permission denied"));
    for (const QString& call : calls()) {
        // Nothing was asked of the locked file: no call wrote into its folder.
        EXPECT_FALSE(call.contains(" -o " + dir.filePath("locked"))) << call.toStdString();
    }
}

TEST_F(ExtractionRunTest, AMissingToolNamesEveryFileAndReportsNoError) {
    // A path where no program exists, so no call can start.
    tool = dir.filePath("no-swfextract-here");
    jobs.rows = {swf("a.swf"), swf("b.swf")};
    runToEnd();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].title, applicationTitle());
    // Each row is named in the failure list with the not-started reason.
    EXPECT_TRUE(messages.shown[0].text.contains("The following files: \r\n" + jobs.rows[0] + ": " +
                                                toolNotStartedReason() + "\r\n" + jobs.rows[1] +
                                                ": " + toolNotStartedReason() + "\r\n"))
        << messages.shown[0].text.toStdString();
}

TEST_F(ExtractionRunTest, EachRunHasAPrivateFolderThatTheToolSeesAndThatGoesAtTheEnd) {
    // Created so that the run folder can be made.
    QDir().mkpath(runBase());
    tool = scriptTool(test::jpegListing("1"));
    jobs.rows = {dir.filePath("a.swf")};
    auto run = makeRun();
    QString folder;
    QFile::Permissions permissions;
    duringRun = [&] {
        // Read during the run, while the folder exists.
        folder = run->runFolder();
        permissions = QFileInfo(folder).permissions();
    };
    runToEnd(*run);
    ASSERT_FALSE(folder.isEmpty());
    // The name is pictavon-run-<pid>-<suffix>, which lets a later process tell whether the owner
    // is still alive.
    EXPECT_TRUE(folder.startsWith(runBase() + "/pictavon-run-" +
                                  QString::number(QCoreApplication::applicationPid()) + "-"));
    // 0x0777 keeps the user, group and other bits; 0x0700 means only the user may read, write or
    // enter.
    EXPECT_EQ(permissions & 0x0777, QFile::Permissions(0x0700));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // One listing call and one image call, and each saw the folder in SWFEXTRACT_RUN_DIR.
    ASSERT_EQ(calls().size(), 2);
    for (const QString& call : calls()) {
        EXPECT_TRUE(call.endsWith("run=" + folder)) << call.toStdString();
    }

    // A run whose folder cannot be made still runs, without the variable.
    QDir(runBase()).removeRecursively();
    QFile::remove(log());
    runToEnd();
    EXPECT_EQ(messages.shown.last().text, "Done.\r\n1 image written next to each file.");
    for (const QString& call : calls()) {
        EXPECT_TRUE(call.endsWith("run=")) << call.toStdString();
    }
}

TEST_F(ExtractionRunTest, AbandoningARunKillsItsCallAndRemovesItsFolder) {
    QDir().mkpath(runBase());
    // exec replaces the shell with sleep, so killing the call ends the sleep itself.
    tool = test::writeStandInTool(dir.filePath("hang.sh"), "exec sleep 60\n");
    ASSERT_FALSE(tool.isEmpty());
    jobs.rows = {dir.filePath("a.swf")};
    auto run = makeRun();
    // The call is now hanging, and the folder already exists.
    run->start();
    const QString folder = run->runFolder();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Without any event loop, abandon ends the call at once and clears the folder.
    run->abandon();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(run->isExtracting());
    EXPECT_EQ(ChildProcesses::running(), 0);
    // Abandoning shows no closing message.
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST(RunFolderTest, StaleFoldersOfEndedProcessesGoAtStartLiveOnesStay) {
    QTemporaryDir base;
    // 4194303 is above any process id in use here.
    const QString gone = base.filePath(QString("pictavon-run-%1-AbC123").arg(4194303));
    // Carries this process's own id, so it must stay.
    const QString live =
        base.filePath(QString("pictavon-run-%1-XyZ789").arg(QCoreApplication::applicationPid()));
    // Does not match the pid pattern and is left alone.
    const QString other = base.filePath("pictavon-run-notours");
    for (const QString& folder : {gone, live, other}) {
        QDir().mkpath(folder + "/inside");
    }
    // A link with a stale-looking name that points at the live folder; the live folder's contents
    // must survive it.
    QFile::link(live, base.filePath(QString("pictavon-run-%1-LnK000").arg(4194303)));
    // Exactly one folder removed: the one with the ended process's id.
    EXPECT_EQ(PrivateRunFolder::removeStale(base.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo(live + "/inside").isDir());
    EXPECT_TRUE(QFileInfo(other).isDir());
}

} // namespace
} // namespace pictavon
