#pragma once

#include "Dialogs.h"
#include "GuardedProcedure.h"
#include "ImageListing.h"
#include "JobList.h"
#include "Messages.h"
#include "OutputNaming.h"
#include "ProgressDisplay.h"
#include "RunFolder.h"
#include "RunOutcome.h"
#include "WaitProgress.h"

#include <QHash>
#include <QObject>
#include <QProcessEnvironment>
#include <functional>
#include <memory>

namespace pictavon {

struct CallEnd;
class ToolCall;

// "Start Extracting": walks the job list from the first row to the last, lists
// and extracts every file through the tool, one call after the other, shows
// progress, and ends with one message that says what was written and what was
// not. The run is driven by its child processes' signals, so it goes on
// whatever dialog the window shows meanwhile.
class ExtractionRun : public QObject {
    Q_OBJECT
public:
    // What became of a chosen folder that did not exist when a run was started.
    enum class MissingFolder {
        Refuse,   // the usual refusal: "Folder does not exist. ..."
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
        QString tool;
        std::function<void()> fileStarted = {}; // each file, once the bar shows it
        WaitPacing pacing = {};
        // Shows a folder with the desktop's opener; false when that failed.
        std::function<bool(const QString&)> openFolder = {};
        QString runFolderBase = RunFolder::defaultBase(); // where the run's private folder goes
        // Asked when the chosen folder does not exist. Null: refused.
        std::function<MissingFolder(const QString& folder)> missingFolder = {};
        // Just before the closing message is shown, with its text.
        std::function<void(const QString& message)> closing = {};
        // Lists the next file (which prepares its pictures into the run's
        // folder) while the file before it is listed and extracted: at most
        // two of the tool's processes at once. Its listing is used at its
        // turn; the image calls still run one after the other.
        bool listAhead = true;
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
    // What the tool said was wrong with the file it listed; empty when nothing.
    QString listingProblem(const CallEnd& end) const;
    // The listing's text, and its problem when the tool reported one (empty otherwise).
    void listingEnded(const QString& listingText, const QString& problem = {});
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
    QHash<QString, QString> claimedBy_; // output folder + base name -> source path
    RunFolder runFolder_;
    RunOutcome outcome_;
    QProcessEnvironment environment_; // the tool's, with this run's folder
    int row_ = 0;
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
