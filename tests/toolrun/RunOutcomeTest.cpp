// What a run's outcome says: how each file fared, for its rows.
#include "RunOutcome.h"

#include <gtest/gtest.h>

namespace pictavon {
namespace {

// Each of the outcome's records is read once to tell every file's result,
// whatever the number of files: the end of a run over 100,000 files must not
// read each file's records from every file's row.
TEST(FileResultsTest, EachRecordIsReadOnceHoweverManyFilesThereAre) {
    // Two sizes are run so the read count is checked at both. It must grow with the records alone,
    // not with files times records.
    for (const int files : {10, 1000}) {
        RunOutcome outcome;
        for (int i = 0; i < files; ++i) {
            const QString source = QStringLiteral("/in/%1.swf").arg(i);
            outcome.filesInOrder.append(source);
            // Five kinds of file repeat by i % 5, and each is checked against expected[i % 5]
            // below.
            switch (i % 5) {
            case 0:
                // The third field set means the file could not be read, which shows as Failed.
                // Clear, with noPicturesReason(), it shows as NoPictures.
                outcome.emptyFiles.append({source, "not an SWF file", true});
                break;
            case 1:
                outcome.emptyFiles.append({source, noPicturesReason(), false});
                break;
            case 2:
                // For this kind, two writes and two failures sharing one reason are followed by
                // one damaged image and one problem. The row turns Partly, and its reason lists
                // them in that order, with the equal failures counted together as "2 images".
                outcome.writtenBy.insert(source, 2);
                outcome.failed.append({source, "3", "No space left on device"});
                outcome.failed.append({source, "4", "No space left on device"});
                outcome.damaged.append({source, "5", "the embedded PNG is damaged"});
                outcome.problems.append({source, "the data ends early"});
                break;
            case 3:
                outcome.unwritable.append({source, "Read-only file system"});
                break;
            default:
                outcome.writtenBy.insert(source, 1);
            }
        }
        // The number of records fileResults looked at must equal the sum of the five lists, so
        // each is read once. With 1000 files that is 400 empty, 400 failed, 200 damaged, 200
        // problems and 200 unwritable, which makes 1400.
        qsizetype read = 0;
        const QList<FileResult> results = fileResults(outcome, &read);
        EXPECT_EQ(read, outcome.emptyFiles.size() + outcome.failed.size() + outcome.damaged.size() +
                            outcome.problems.size() + outcome.unwritable.size());
        ASSERT_EQ(results.size(), files);
        const struct {
            RowStatus status;
            QString reason;
        } expected[] = {
            {RowStatus::Failed, "Nothing extracted: not an SWF file"},
            {RowStatus::NoPictures, "Nothing to extract: it holds no pictures"},
            {RowStatus::Partly,
             "2 images written; 2 images could not be written: No space left on device; 1 image "
             "damaged: the embedded PNG is damaged; the tool reported a problem: the data ends "
             "early"},
            {RowStatus::Failed, "Nothing extracted: its folder cannot take files: Read-only file "
                                "system"},
            {RowStatus::Written, "1 image written"},
        };
        // One result per file, in the order of filesInOrder.
        for (int i = 0; i < files; ++i) {
            EXPECT_EQ(results[i].source, outcome.filesInOrder[i]);
            EXPECT_EQ(results[i].status, expected[i % 5].status) << i;
            EXPECT_EQ(results[i].reason, expected[i % 5].reason) << i;
        }
    }
}

// Files that hold no pictures are no failure: they come in a group of their
// own after everything that failed, counted, and never among the files that
// could not be read.
TEST(ClosingMessageTest, FilesWithoutPicturesComeInAGroupOfTheirOwn) {
    struct Case {
        QStringList withoutPictures;
        bool oneUnreadable;
        // The expected text that follows the first paragraph, which is built below as `head`.
        QString said; // after the first paragraph
    } cases[] = {
        {{"/in/a.swf"}, false, "\r\n\r\n1 file holds no pictures:\r\n/in/a.swf"},
        {{"/in/a.swf", "/in/b.swf"},
         false,
         "\r\n\r\n2 files hold no pictures:\r\n/in/a.swf\r\n/in/b.swf"},
        {{"/in/a.swf", "/in/b.swf"},
         true,
         "\r\n\r\nThe following files: \r\n/in/bad.swf: the file is empty\r\n\r\n\r\nSWF could "
         "not be read or SWF does not contain any images to extract. \r\n\r\nPlease try "
         "opening these SWF files in your web browser (Google Chrome for example) to see if "
         "they actually play like valid SWF files or have images that can be extracted."
         "\r\n\r\nNo space left on device (1 image):\r\n/in/c.swf: id 7"
         "\r\n\r\n2 files hold no pictures:\r\n/in/a.swf\r\n/in/b.swf"},
    };
    for (const Case& c : cases) {
        RunOutcome outcome;
        outcome.written = 1;
        for (const QString& file : c.withoutPictures) {
            outcome.emptyFiles.append({file, noPicturesReason(), false});
        }
        // The unreadable file is inserted between a.swf and b.swf. Even so, the no-pictures group
        // still lists only a.swf then b.swf, and it stays last, after the unreadable and failed
        // groups.
        if (c.oneUnreadable) {
            outcome.emptyFiles.insert(1, {"/in/bad.swf", "the file is empty", true});
            outcome.failed.append({"/in/c.swf", "7", "No space left on device"});
        }
        // No-picture files alone leave the run "Done."; only the unreadable file and the failed
        // write make it "Finished with errors."
        const QString head = (c.oneUnreadable ? "Finished with errors." : "Done.") +
                             QString("\r\n1 image written next to each file.");
        QString expected = head + c.said;
        // The failed write's group gets a count line, "1 image could not be written:", and a blank
        // line ahead of its "No space left on device (1 image):" block.
        if (c.oneUnreadable) {
            expected.replace("\r\n\r\nNo space",
                             "\r\n\r\n1 image could not be written:\r\n\r\nNo space");
        }
        EXPECT_EQ(closingMessage(outcome), expected);
    }
}

} // namespace
} // namespace pictavon
