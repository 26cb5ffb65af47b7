#pragma once

#include "JobList.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace pictavon {

// One image the tool was asked for and did not write.
struct FailedImage {
    QString source; // the SWF file's path
    QString id;
    QString reason; // one line: why, in the tool's or the system's words
};

// A file the tool could list only with a problem it reported (damage that
// ended the listing early, say); the images it did list were still extracted.
struct FileProblem {
    QString source;
    QString reason;
};

// A file that yielded no picture, and why: the tool could not read it, or it
// holds none.
struct EmptyFile {
    QString source;
    QString reason;  // one line, in the tool's or the program's words
    bool unreadable; // a failure; a file without pictures is none
};

// A file whose outputs were named apart, because an earlier file of the run
// with the same name wrote into the same folder.
struct RenamedSource {
    QString name;   // the base name its outputs carry: "test (2)"
    QString source; // the SWF file's path
};

// What one extraction run did, for its closing message.
struct RunOutcome {
    int written = 0;             // images written
    QList<EmptyFile> emptyFiles; // files that yielded nothing, in the order done
    QList<FailedImage> failed;   // images asked for and not written, in order
    QList<FailedImage> damaged;  // written as the file holds them, but damaged (counted in written)
    QList<FileProblem> problems; // files listed with a problem, in list order
    QList<FileProblem> unwritable; // files left alone: their folder cannot take files
    bool stopped = false;          // ended early at the user's request
    int filesDone = 0;             // files worked through
    int filesBegun = 0;            // those and the one stopped in the middle of, if any
    int filesTotal = 0;            // files the run set out to do, each file once
    int addedDuringRun = 0;        // rows added while it ran: left in the list, not extracted
    int repeatedRows = 0;          // rows that repeat a file listed above them: done once
    bool besideEachFile = false;   // images went next to each source file
    QStringList folders;           // the chosen folders written into, in order of first use
    QList<RenamedSource> renamed;  // in list order
    QStringList filesInOrder;      // the files worked through, in the order done
    QString stoppedIn;             // the file stopped in the middle of, if any
    QHash<QString, int> writtenBy; // images written (damaged ones too), by file
};

// How each file of a run fared, for its rows in the list, in the order done.
// `recordsRead` (when given) counts the outcome's records read to tell them:
// each once, however many files there are.
QList<FileResult> fileResults(const RunOutcome& outcome, qsizetype* recordsRead = nullptr);
// Marks each row with how its file fared, all rows at once.
void markRows(JobList& jobs, const RunOutcome& outcome);

// The reason a failed extraction call gives: the tool's first line on standard
// error reduced to its cause ("No space left on device"), or what the exit
// says when the tool wrote nothing there.
QString failureReason(const QByteArray& standardError, const QString& sourcePath, int exitCode,
                      bool crashed);
// The reason for a picture the tool wrote as the file holds it but with
// damaged data (its status says so): the tool's first line on standard error
// without the tool's and the file's name ("the embedded PNG is damaged: ...",
// or for a lossless picture written from the pixels before the damage, "the
// picture's data is damaged: ...").
QString damageReason(const QByteArray& standardError, const QString& sourcePath);
// The reason for a call whose program could not be started.
QString toolNotStartedReason();
// Why a listing that failed listed nothing: the tool's first line on standard
// error without the tool's and the file's name ("the file is empty"), or what
// the exit says when the tool wrote nothing there.
QString listingFailureReason(const QByteArray& standardError, const QString& sourcePath,
                             int exitCode, bool crashed);
// Said of a file the tool read that holds no picture.
QString noPicturesReason();

// How a run ended, in short: what the window tells beyond the closing message
// (the desktop's notification of a long run, say).
struct RunSummary {
    bool stopped = false; // ended early at the user's request
    QString headline;     // the closing message's first line: "Done.", ...
    QString detail;       // what was written where: "3 images written to /out/."
};
RunSummary runSummary(const RunOutcome& outcome);

// The closing message: a first paragraph that says how the run ended and how
// many images it wrote where; then (CR LF separated, as always) the files left
// alone as their folder cannot take files, the files that could not be read
// (each once, its reason after its path, under the sentences that have always
// said so), the files listed with a problem, the images that failed, grouped
// by reason, the images written with damaged data, grouped the same way, the
// files that hold no pictures (no failure), and the files named apart.
QString closingMessage(const RunOutcome& outcome);

// Said, before anything starts, of a chosen folder that cannot take files.
QString folderCannotTakeFilesText(const QString& folder, const QString& reason);

// The closing message's first line for each ending.
QString doneText();
QString finishedWithErrorsText();
QString stoppedText();

} // namespace pictavon
