#pragma once

#include <QByteArray>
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

// A file whose outputs were named apart, because an earlier file of the run
// with the same name wrote into the same folder.
struct RenamedSource {
    QString name;   // the base name its outputs carry: "test (2)"
    QString source; // the SWF file's path
};

// What one extraction run did, for its closing message.
struct RunOutcome {
    int written = 0;             // images written
    QStringList emptyFiles;      // files that yielded nothing, in list order
    QList<FailedImage> failed;   // images asked for and not written, in order
    QList<FailedImage> damaged;  // written as the file holds them, but damaged (counted in written)
    QList<FileProblem> problems; // files listed with a problem, in list order
    bool stopped = false;        // ended early at the user's request
    int filesDone = 0;           // files worked through
    int filesTotal = 0;          // files the run set out to do
    int addedDuringRun = 0;      // rows added while it ran: left in the list, not extracted
    bool besideEachFile = false; // images went next to each source file
    QStringList folders;         // the chosen folders written into, in order of first use
    QList<RenamedSource> renamed; // in list order
};

// The reason a failed extraction call gives: the tool's first line on standard
// error reduced to its cause ("No space left on device"), or what the exit
// says when the tool wrote nothing there.
QString failureReason(const QByteArray& standardError, const QString& sourcePath, int exitCode,
                      bool crashed);
// When the tool's first line on standard error says that the picture it wrote
// holds damaged data ("the embedded PNG is damaged: ...", or for a lossless
// picture written from the pixels before the damage, "the picture's data is
// damaged: ..."), that
// reason without the file's name; empty otherwise. The tool writes such a
// picture as the file holds it before it says so.
QString damageReason(const QByteArray& standardError, const QString& sourcePath);
// The reason for a call whose program could not be started.
QString toolNotStartedReason();

// The closing message: a first paragraph that says how the run ended and how
// many images it wrote where; then the files that yielded nothing (CR LF
// separated, as always), then the files listed with a problem, then the
// images that failed, grouped by reason, then the images written with damaged
// data, grouped the same way, then the files named apart.
QString closingMessage(const RunOutcome& outcome);

// The closing message's first line for each ending.
QString doneText();
QString finishedWithErrorsText();
QString stoppedText();

} // namespace pictavon
