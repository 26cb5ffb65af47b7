#pragma once

#include "Dialogs.h"
#include "GuardedProcedure.h"
#include "ImageListing.h"
#include "JobList.h"
#include "Messages.h"
#include "OutputNaming.h"
#include "PrivateRunFolder.h"
#include "ProgressDisplay.h"
#include "RunOutcome.h"
#include "WaitProgress.h"

#include <ctime>

#include <QHash>
#include <QObject>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace pictavon {

struct CallEnd;
class ToolCall;

// "Start Extracting": lists and extracts, through the tool, every file the job
// list holds when it starts, one call after the other, shows progress, and
// ends with one message that says what was written and what was not. The run
// follows the files, not the rows' places: each file is done once, in the
// order the list shows when its turn comes, so a row the user moves during the
// run is done where it now stands, and a file listed twice is done once. The
// run is driven by its child processes' signals, so it goes on whatever dialog
// the window shows meanwhile.
class ExtractionRun : public QObject {
    Q_OBJECT
public:
    // What became of a chosen folder that did not exist when a run was started.
    enum class MissingFolder {
        Refuse,   // the usual refusal: "Folder does not exist. ...", and the folder
        Made,     // it exists now: the run starts
        Declined, // the user said no (or was told why not): the run ends without a word
    };

    struct Parts {
        JobList& jobs;
        std::function<Destination()> destination; // read again for every file
        ProgressDisplay& progressBar;
        WindowPointer& pointer;
        MessageSink& messages;
        ErrorReporter& reporter;
        // Names the run in its error reports: "in ... " before "at line".
        QString procedure;
        QString tool;
        std::function<void()> fileStarted = {}; // each file, once the bar shows it
        WaitPacing pacing = {};
        // Shows a folder with the desktop's opener; false when that failed.
        std::function<bool(const QString&)> openFolder = {};
        QString runFolderBase =
            PrivateRunFolder::defaultBase(); // where the run's private folder goes
        // Asked when the chosen folder does not exist. Null: refused.
        std::function<MissingFolder(const QString& folder)> missingFolder = {};
        // Just before the closing message is shown: how the run ended.
        std::function<void(const RunSummary& summary)> closing = {};
        // Lists the next file (which prepares its pictures into the run's
        // folder) while the file before it is listed and extracted: at most
        // two of the tool's processes at once. Its listing is used at its
        // turn; the image calls still run one after the other.
        bool listAhead = true;
        // The time now on the clock file systems stamp with. Null: the real one.
        std::function<timespec()> now = {};
    };

    explicit ExtractionRun(Parts parts, QObject* parent = nullptr);
    ~ExtractionRun() override;

    // Starts a run; returns at once, the run goes on from the event loop.
    // Does nothing while a run is under way.
    void start();
    // Asks whether to stop after the current image. While the question is open
    // the running call finishes but no new one starts; No goes on, Yes ends the
    // run once the running call has returned.
    void askToStop();
    // Ends the run at once without a message (the window is closing): the
    // running call is killed and the run's folder removed.
    void abandon();

    bool isExtracting() const { return isExtracting_; }
    // The private folder of the run under way; empty when none.
    QString runFolder() const { return runFolder_.path(); }

    static QString stopQuestion();

signals:
    // After the closing message, or after a refusal to start.
    void finished();

private:
    void nextFile();
    // The next file not yet begun, in the order the list shows now; a file no
    // row holds any more comes after those in the list. Empty when all are begun.
    std::optional<QString> nextPendingFile() const;
    // Why an existing output folder cannot take files, tried once a run; empty
    // when it can (or is no folder: the calls then say why).
    QString folderProblem(const QString& folder);
    // Goes on with the next file once the event loop has run.
    void skipToNextFile();
    // What the tool said was wrong with the file it listed; empty when nothing.
    QString listingProblem(const CallEnd& end) const;
    // The listing's text, and how its call ended.
    void listingEnded(const QString& listingText, const CallEnd& end);
    // The current file, which yielded nothing, with the reason its listing gives.
    EmptyFile emptyFile(const CallEnd& end) const;
    // Starts the listing of the next row, unless one has been started already.
    void listAhead();
    void aheadEnded(int number, const QString& output, const CallEnd& end);
    void nextImage();
    void extractionEnded(const QString& output, const ListedImage& image, const CallEnd& end);
    void finish();

    // The base name for this source's outputs: its own, unless another source
    // of this run already writes under that name into the same folder; then
    // "name (2)", "name (3)" and so on.
    QString claimBaseName(const QString& outputFolder, const QString& baseName,
                          const QString& source);

    Parts parts_;
    bool isExtracting_ = false;
    bool stopRequested_ = false;
    bool askingToStop_ = false;
    std::function<void()> held_; // the next step, held while the stop question is open
    int generation_ = 0;
    QHash<QString, QString> claimedBy_;      // output folder + base name -> source path
    QHash<QString, QString> folderProblems_; // output folder -> why it cannot take files
    PrivateRunFolder runFolder_;
    RunOutcome outcome_;
    QProcessEnvironment environment_; // the tool's, with this run's folder
    QStringList startFiles_;          // the list's files at the start, each once, in row order
    QSet<QString> pending_;           // those not begun yet
    int repeatedRows_ = 0;            // rows at the start that repeat a file above them
    bool midFile_ = false;            // the current file's images have begun
    QString source_;
    QString outputFolder_;
    QString baseName_;
    QList<ListedImage> images_;
    qsizetype nextImage_ = 0;
    std::unique_ptr<ToolCall> call_; // the listing or the image under way
    struct Ahead;
    std::unique_ptr<Ahead> ahead_; // the next row's listing, started before its turn
    int aheadNumber_ = 0;
};

} // namespace pictavon
