#pragma once

#include "Dialogs.h"
#include "FileExtraction.h"
#include "GuardedProcedure.h"
#include "JobList.h"
#include "Messages.h"

#include <QHash>
#include <functional>

namespace pictavon {

// "Start Extracting": walks the job list from the first row to the last, lists
// and extracts every file through the tool, shows progress, and ends with one
// message naming the files that yielded nothing.
class ExtractionRun {
public:
    struct Parts {
        JobList& jobs;
        std::function<Destination()> destination; // read again for every file
        ProgressDisplay& progressBar;
        WindowPointer& pointer;
        MessageSink& messages;
        ErrorReporter& reporter;
        QString tool;
        std::function<void()> processEvents; // lets the window handle pending events
        WaitPacing pacing = {};
    };

    explicit ExtractionRun(Parts parts) : parts_(std::move(parts)) {}

    void PushButton2_Click();
    bool isExtracting() const { return isExtracting_; }

    // The closing message for the collected paths (each followed by CR LF).
    static QString closingMessage(const QString& failedFiles);

private:
    // The base name for this source's outputs: its own, unless another source
    // of this run already writes under that name into the same folder; then
    // "name (2)", "name (3)" and so on.
    QString claimBaseName(const QString& outputFolder, const QString& baseName,
                          const QString& source);

    Parts parts_;
    bool isExtracting_ = false;
    QHash<QString, QString> claimedBy_; // output folder + base name -> source path
};

} // namespace pictavon
