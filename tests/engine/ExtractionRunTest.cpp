// "Start Extracting" over a job list, with the real tool and fixture files.
#include "ExtractionRun.h"
#include "EngineFakes.h"
#include "RecordingMessages.h"
#include "SwfWriter.h"
#include "ToolRunner.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pictavon {
namespace {

using namespace swfwriter;
using test::RecordingMessages;

using test::Bar;
using test::Pointer;
using test::Rows;

// Runs ExtractionRun's start handler over in-memory job lists of generated SWF files with the real
// swfextract tool, then checks the images written, the one message shown, the progress bar and the
// pointer. The fixture holds the fakes that each run is handed. makeRun builds a fresh run from
// them and reads the destination and duringRun through lambdas, so changes a test makes later
// still reach the run. The run calls duringRun once per file, which lets a test sample the bar or
// click again in the middle of a run. swf() writes a zlib-compressed file with a chosen number of
// JPEG images, and images() lists a folder's jpg and png output by name.
class ExtractionRunTest : public testing::Test {
protected:
    QTemporaryDir dir;
    Rows jobs;
    Bar bar;
    Pointer pointer;
    RecordingMessages messages;
    ErrorReporter reporter{messages, "help@example.org"};
    // Starts with images written beside each source. Tests switch to {true, false, folder} for a
    // chosen folder, as the first test shows.
    Destination destination{false, true, ""};
    std::function<void()> duringRun = [] {};
    QString tool = test::programFolder() + "/swfextract";

    ExtractionRun makeRun() {
        // Both lambdas capture this, so each call reads the fixture's current destination and
        // duringRun rather than values fixed when the run was built.
        return ExtractionRun({jobs, [this] { return destination; }, bar, pointer, messages,
                              reporter, tool, [this] { duringRun(); }});
    }

    // mkpath creates the parent folders first. Images get ids 1 to images, each an 8x8 gradient
    // seeded by its id, so swf("a/one.swf") yields one_1.jpg and one_2.jpg.
    QString swf(const QString& relative, int images = 2) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        SwfBuilder b;
        for (int id = 1; id <= images; ++id) {
            b.tag(21,
                  defineBitsJpeg2(uint16_t(id), encodeJpeg(gradientPicture(8, 8, uint32_t(id)))));
        }
        writeFile(path.toStdString(), b.end().build(Compression::Zlib));
        return path;
    }

    // The name patterns leave out the .swf sources, and sorting by name makes the expected lists
    // order-sensitive.
    QStringList images(const QString& folder) const {
        QStringList names =
            QDir(dir.filePath(folder)).entryList({"*.jpg", "*.png"}, QDir::Files, QDir::Name);
        return names;
    }
};

TEST_F(ExtractionRunTest, ImagesGoBesideEachSourceOrIntoTheChosenFolder) {
    jobs.rows = {swf("a/one.swf"), swf("b/two.swf", 1)};
    makeRun().PushButton2_Click();
    EXPECT_EQ(images("a"), (QStringList{"one_1.jpg", "one_2.jpg"}));
    EXPECT_EQ(images("b"), QStringList{"two_1.jpg"});
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Done.");
    EXPECT_EQ(messages.shown[0].title, applicationTitle());

    QDir(dir.path()).mkdir("out");
    destination = {true, false, dir.filePath("out")};
    // This reuses the same two sources, now with a chosen folder, so all three images end up
    // together in out.
    makeRun().PushButton2_Click();
    EXPECT_EQ(images("out"), (QStringList{"one_1.jpg", "one_2.jpg", "two_1.jpg"}));
}

// The list holds four sources with the base name clip, and a/clip.swf appears twice. The expected
// four files show that b and c get the suffixes (2) and (3) in list order, and that the repeated
// row adds no new names.
TEST_F(ExtractionRunTest, SameNamedSourcesNeverOverwriteEachOther) {
    QDir(dir.path()).mkdir("out");
    // The folder is given with a trailing slash, which must not double the separator.
    destination = {true, false, dir.filePath("out") + "/"};
    jobs.rows = {swf("a/clip.swf", 2), swf("b/clip.swf", 1), swf("a/clip.swf", 2),
                 swf("c/clip.swf", 1)};
    makeRun().PushButton2_Click();
    EXPECT_EQ(images("out"),
              (QStringList{"clip (2)_1.jpg", "clip (3)_1.jpg", "clip_1.jpg", "clip_2.jpg"}));
}

// A file whose only tag holds no image and a plain text file both yield nothing. The text file is
// listed twice and named twice in list order, with CRLF between lines. The good file is not named.
TEST_F(ExtractionRunTest, FilesThatYieldNothingAreNamedInListOrder) {
    const QString empty = dir.filePath("empty.swf");
    SwfBuilder b;
    b.tag(9, Bytes{0, 0, 0}).end();
    writeFile(empty.toStdString(), b.build(Compression::None));
    const QString text = dir.filePath("notes.swf");
    writeFile(text.toStdString(), Bytes{'n', 'o', 'p', 'e'});
    jobs.rows = {text, swf("good.swf"), empty, text};
    makeRun().PushButton2_Click();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text,
              "Done.\r\n\r\nThe following files: \r\n" + text + "\r\n" + empty + "\r\n" + text +
                  "\r\n\r\n\r\nSWF could not be read or SWF does not contain any images to "
                  "extract. \r\n\r\nPlease try opening these SWF files in your web browser "
                  "(Google Chrome for example) to see if they actually play like valid SWF files "
                  "or have images that can be extracted.");
}

// With four one-image files, the bar advances by 100/4 after each file and then drops to 0.
// duringRun records the text and the pointer once per file.
TEST_F(ExtractionRunTest, TheBarFollowsTheFilesAndReturnsToIdle) {
    jobs.rows = {swf("1.swf", 1), swf("2.swf", 1), swf("3.swf", 1), swf("4.swf", 1)};
    QStringList texts;
    QList<bool> busy;
    duringRun = [&] {
        texts << bar.text();
        busy << pointer.busy;
    };
    makeRun().PushButton2_Click();
    EXPECT_EQ(bar.values, (QList<double>{25, 50, 75, 100, 0}));
    EXPECT_EQ(texts, (QStringList{"Processing: 1.swf", "Processing: 2.swf", "Processing: 3.swf",
                                  "Processing: 4.swf"}));
    EXPECT_EQ(busy, (QList<bool>{true, true, true, true}));
    // The bar's idle text from EngineFakes comes back at the end.
    EXPECT_EQ(bar.text(), "Progress Bar");
    EXPECT_FALSE(pointer.busy);
}

// pointer.changes and bar.values are never reset between cases, so each iteration also proves that
// no earlier refusal touched them. The fourth case shows that a missing folder is refused even
// with both flags false.
TEST_F(ExtractionRunTest, RefusalsLeavePointerAndBarUntouched) {
    struct Case {
        QStringList rows;
        Destination destination;
        QString message;
    } cases[] = {
        {{}, {false, true, ""}, "No files added."},
        {{"x.swf"}, {true, false, ""}, "Folder does not exist. Please select another folder."},
        {{"x.swf"},
         {true, false, "/no/such/folder"},
         "Folder does not exist. Please select another folder."},
        {{"x.swf"},
         {false, false, "/no/such/folder"},
         "Folder does not exist. Please select another folder."},
    };
    for (const Case& c : cases) {
        jobs.rows = c.rows;
        destination = c.destination;
        messages.shown.clear();
        ExtractionRun run = makeRun();
        run.PushButton2_Click();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_EQ(pointer.changes, 0);
        EXPECT_TRUE(bar.values.isEmpty());
        EXPECT_FALSE(run.isExtracting());
    }
}

// The nested click is ignored, but the appended row raises the count the run divides by. After
// a.swf the bar reads 50 (1 of 2), and after b.swf it reads 2/3*100 (2 of 3). late.swf never
// exists, yet the message is plain Done., so the added row was not processed.
TEST_F(ExtractionRunTest, ASecondClickDuringARunDoesNothingAndRowsAddedAreNotRun) {
    jobs.rows = {swf("a.swf", 1), swf("b.swf", 1)};
    ExtractionRun run = makeRun();
    int clicks = 0;
    duringRun = [&] {
        if (clicks++ == 0) {
            run.PushButton2_Click(); // ignored: a run is under way
            jobs.append(dir.filePath("late.swf"));
        }
    };
    run.PushButton2_Click();
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Done.");
    EXPECT_FALSE(run.isExtracting());
    EXPECT_EQ(bar.values.mid(0, 2), (QList<double>{50, 2.0 / 3 * 100})); // the share shrinks
    // This time late.swf is in the list. The check only counts messages, not their text.
    run.PushButton2_Click(); // a new run starts at once, now with three rows
    EXPECT_EQ(messages.shown.size(), 2);
}

// With the tool path pointing nowhere, each source is named in order as having yielded nothing.
// The message keeps the application title rather than becoming an error report.
TEST_F(ExtractionRunTest, AMissingToolNamesEveryFileAndReportsNoError) {
    tool = dir.filePath("no-swfextract-here");
    jobs.rows = {swf("a.swf"), swf("b.swf")};
    makeRun().PushButton2_Click();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].title, applicationTitle());
    EXPECT_TRUE(messages.shown[0].text.contains(jobs.rows[0] + "\r\n" + jobs.rows[1] + "\r\n"));
}

} // namespace
} // namespace pictavon
