/*
 * Drives an extraction run as a chain of callbacks rather than a loop. start checks the list and
 * destination, makes the run's folder and the tool's environment, and then calls nextFile.
 * nextFile lists a row, listingEnded parses the listing, and nextImage starts one extraction per
 * image. extractionEnded counts each result and calls nextImage again until the row is done and
 * nextFile takes the next row. finish removes the folder, shows the closing message and emits
 * finished. call_ holds the running call, and ahead_ holds at most one early listing of the next
 * row.
 */
#include "ExtractionRun.h"

#include "PathHelpers.h"
#include "ToolCommand.h"
#include "ToolRunners.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <algorithm>
#include <cmath>
#include <utility>

namespace pictavon {

namespace {

// The procedure label under which every guard in this file reports.
const QString kProcedure = QStringLiteral("in Tessaldi2021/08/31.Form1.PushButton2_Click ");

} // namespace

// A listing started before its turn. Until its turn comes only this holds its
// call: dropping it kills the listing, which then reports nothing.
struct ExtractionRun::Ahead {
    int number = 0; // tells its report from that of a listing whose turn has come
    int row = 0;
    QString source; // the row's text when it was started
    std::unique_ptr<ToolCall> call;
    // Set by aheadEnded when the listing returned before its turn; output and end then hold its
    // result.
    bool ended = false;
    QString output;
    CallEnd end;
};

QString ExtractionRun::stopQuestion() {
    return QStringLiteral("Stop extracting after the current image?");
}

ExtractionRun::ExtractionRun(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {}

ExtractionRun::~ExtractionRun() {
    // abandon, not finish: destroying the run kills any running call so that no callback arrives
    // later, and it shows no message.
    abandon();
}

// Tries baseName, then "baseName (2)", "(3)" and so on, until the key is free or is already held
// by this source. Example: two sources that both have the base "a" in one folder. The first claims
// "a". The second finds it held by another source, claims "a (2)" and is added to renamed.
QString ExtractionRun::claimBaseName(const QString& outputFolder, const QString& baseName,
                                     const QString& source) {
    QString candidate = baseName;
    for (int n = 2;; ++n) {
        // The key is a plain concatenation; no separator is added between folder and name.
        const QString key = outputFolder + candidate;
        const auto claimed = claimedBy_.constFind(key);
        if (claimed == claimedBy_.cend()) {
            claimedBy_.insert(key, source);
            if (candidate != baseName) {
                outcome_.renamed.append({candidate, source});
            }
            return candidate;
        }
        if (claimed.value() == source) {
            return candidate; // the same file listed again writes its own images again
        }
        candidate = baseName + QStringLiteral(" (%1)").arg(n);
    }
}

void ExtractionRun::start() {
    Parts& p = parts_;
    GuardedProcedure guard(p.reporter, kProcedure, ReportForm::Long);
    // A second start while a run is under way returns without touching its state.
    if (guard.test(100, [&] { return isExtracting_; })) {
        return;
    }
    guard(102, [&] { isExtracting_ = true; });
    // Every refusal shows its text (nothing when the text is empty), clears the running flag and
    // still emits finished, so listeners see the same end as after a full run.
    const auto refuse = [&](int number, const QString& text) {
        if (!text.isEmpty()) {
            guard(number, [&] {
                p.messages.show(applicationTitle(), text, MessageIcon::None, MessageButtons::Ok);
            });
        }
        guard(272, [&] { isExtracting_ = false; });
        emit finished();
    };
    if (guard.test(104, [&] { return p.jobs.count() == 0; })) {
        return refuse(270, QStringLiteral("No files added."));
    }
    if (guard.test(106, [&] {
            return !IsFolder(p.destination().folder) && !p.destination().besideOriginal;
        })) {
        // Without a missingFolder callback a missing folder is refused; Made falls through and the
        // run starts.
        const MissingFolder missing =
            p.missingFolder ? p.missingFolder(p.destination().folder) : MissingFolder::Refuse;
        if (missing == MissingFolder::Declined) {
            return refuse(268, QString());
        }
        if (missing == MissingFolder::Refuse) {
            return refuse(268,
                          QStringLiteral("Folder does not exist. Please select another folder."));
        }
    }
    // The new generation lets askToStop tell whether its answer still belongs to this run.
    ++generation_;
    stopRequested_ = false;
    guard(108, [&] { p.pointer.showBusy(); });
    guard(112, [&] { outcome_ = RunOutcome(); });
    // Names claimed in an earlier run do not carry over.
    claimedBy_.clear();
    // Without its folder the run still works; the tool then reads every file anew.
    runFolder_.create(p.runFolderBase);
    environment_ = QProcessEnvironment::systemEnvironment();
    // An inherited value is removed first, so the tool sees no folder at all when this run has
    // none.
    environment_.remove(RunFolder::environmentName());
    if (!runFolder_.path().isEmpty()) {
        environment_.insert(RunFolder::environmentName(), runFolder_.path());
    }
    // The total is fixed here. Rows added later are not walked; finish counts them instead.
    outcome_.filesTotal = guard.value<int>(
        114, [&] { return p.jobs.count(); }, 0);
    row_ = 0;
    // Returns once the first listing has started; the rest follows from the calls' callbacks.
    nextFile();
}

void ExtractionRun::askToStop() {
    // Only one question at a time, and only while a run is going and no stop has been asked yet.
    if (!isExtracting_ || stopRequested_ || askingToStop_) {
        return;
    }
    const int asked = generation_;
    askingToStop_ = true;
    const MessageAnswer answer = parts_.messages.show(applicationTitle(), stopQuestion(),
                                                      MessageIcon::None, MessageButtons::YesNo);
    askingToStop_ = false;
    // The window may have been closed meanwhile, which ended the run.
    if (!isExtracting_ || asked != generation_) {
        return;
    }
    // Any other answer leaves the run going.
    if (answer == MessageAnswer::Yes) {
        stopRequested_ = true;
    }
    // Whatever the answer, a step parked during the question resumes now. After Yes, that step
    // sees stopRequested_ and ends the run.
    if (held_) {
        std::exchange(held_, {})();
    }
}

void ExtractionRun::nextFile() {
    Parts& p = parts_;
    GuardedProcedure guard(p.reporter, kProcedure, ReportForm::Long);
    // row_ counts the rows started so far; once it reaches the fixed total, the run ends.
    if (row_ >= outcome_.filesTotal) {
        return finish();
    }
    if (stopRequested_) {
        outcome_.stopped = true;
        return finish();
    }
    // Rows are numbered from 1: row_ starts at 0 and is incremented before use.
    const int i = ++row_;
    source_.clear();
    guard(116, [&] { source_ = p.jobs.rowText(i); });
    // Progress is the share of rows started, against the current count. Example: row 3 of 4 sets
    // 75.
    guard(118, [&] { p.progressBar.setValue(double(i) / p.jobs.count() * 100.0); });
    guard(120,
          [&] { p.progressBar.setText(QStringLiteral("Processing: ") + GetFileName(source_)); });
    guard(122, [&] {
        if (p.fileStarted) {
            p.fileStarted();
        }
    });
    guard(124, [&] { p.pointer.showBusy(); });

    outputFolder_.clear();
    baseName_.clear();
    bool beside = false;
    guard(146, [&] {
        const Destination destination = p.destination();
        // Only "beside the original" without "also to the chosen folder" counts as next to each
        // file.
        beside = destination.besideOriginal && !destination.toChosenFolder;
        outputFolder_ = OutputFolder(destination, source_);
    });
    guard(126, [&] { baseName_ = claimBaseName(outputFolder_, BaseName(source_), source_); });
    // Folders are gathered once each, in first-use order. finish offers to open one only when
    // exactly one folder was used and nothing went beside the files.
    if (beside) {
        outcome_.besideEachFile = true;
    } else if (!outputFolder_.isEmpty() && !outcome_.folders.contains(outputFolder_)) {
        outcome_.folders.append(outputFolder_);
    }

    // A row whose text has changed since its listing was started is listed anew.
    if (ahead_ && (ahead_->row != i || ahead_->source != source_)) {
        ahead_.reset();
    }
    // The early listing has already returned, so its stored result is used now without a new call.
    if (ahead_ && ahead_->ended) {
        const std::unique_ptr<Ahead> ahead = std::move(ahead_);
        return listingEnded(ahead->output, listingProblem(ahead->end));
    }
    // The early listing is still running. Moving its call into call_ keeps it alive. Its callback
    // carries a number that no longer matches ahead_, so aheadEnded treats it as the current
    // listing.
    if (ahead_) {
        call_ = std::move(ahead_->call); // the listing under way now, which reports as one
        ahead_.reset();
        return listAhead();
    }
    bool started = false;
    guard(160, [&] {
        ToolCommand command = ListingCommand(p.tool, source_);
        command.environment = environment_;
        call_ = GetCommandOutput(command, true, false, true,
                                 [this](const QString& output, const CallEnd& end) {
                                     // call_ is released before the result is handled, because
                                     // handling it starts the next call in call_.
                                     call_.reset();
                                     listingEnded(output, listingProblem(end));
                                 });
        started = true;
    });
    // A listing that could not be started goes on as an empty listing, so the row is counted among
    // the empty files.
    if (!started) {
        call_.reset();
        return listingEnded(QString());
    }
    // Starting the next row's listing after this one keeps it to at most two of the tool's
    // processes.
    listAhead();
}

QString ExtractionRun::listingProblem(const CallEnd& end) const {
    // A listing cut short by damage still names what was read before it.
    const bool damaged = end.started && (end.crashed || end.exitCode != 0);
    return damaged ? failureReason(end.standardError, source_, end.exitCode, end.crashed)
                   : QString();
}

void ExtractionRun::listAhead() {
    const Parts& p = parts_;
    // Nothing new starts while the stop question is open or once stopping.
    if (!p.listAhead || ahead_ || row_ >= outcome_.filesTotal || askingToStop_ || stopRequested_) {
        return;
    }
    auto ahead = std::make_unique<Ahead>();
    ahead->row = row_ + 1;
    // Each early listing gets a fresh number, which its callback captures to recognise itself.
    const int number = ahead->number = ++aheadNumber_;
    try {
        ahead->source = p.jobs.rowText(ahead->row);
        ToolCommand command = ListingCommand(p.tool, ahead->source);
        command.environment = environment_;
        ahead->call = GetCommandOutput(command, true, false, true,
                                       [this, number](const QString& output, const CallEnd& end) {
                                           aheadEnded(number, output, end);
                                       });
    } catch (...) {
        return; // it is listed at its turn, where a failure is reported as always
    }
    ahead_ = std::move(ahead);
}

void ExtractionRun::aheadEnded(int number, const QString& output, const CallEnd& end) {
    // A matching number means the listing's turn has not come yet, so its result is stored for
    // nextFile.
    if (ahead_ && ahead_->number == number) { // kept for its turn
        ahead_->call.reset();
        ahead_->output = output;
        ahead_->end = end;
        ahead_->ended = true;
        return;
    }
    // Its turn came while it ran: it is the listing under way.
    call_.reset();
    listingEnded(output, listingProblem(end));
}

void ExtractionRun::listingEnded(const QString& listingText, const QString& problem) {
    GuardedProcedure guard(parts_.reporter, kProcedure, ReportForm::Long);
    ImageListing listing;
    guard(162, [&] { listing = readImageListing(listingText); });
    // A file without images is recorded as empty, and its problem is not listed as well. A problem
    // is listed only beside a listing that yielded images.
    if (guard.test(244, [&] { return !listing.yieldedImages; })) {
        guard(246, [&] { outcome_.emptyFiles.append(source_); });
    } else if (!problem.isEmpty()) {
        outcome_.problems.append({source_, problem});
    }
    // Images listed before a problem are still extracted.
    images_ = listing.images;
    nextImage_ = 0;
    nextImage();
}

void ExtractionRun::nextImage() {
    Parts& p = parts_;
    // No new call starts while the question is open; this step waits in held_ until askToStop
    // resumes it.
    if (askingToStop_) {
        held_ = [this] { nextImage(); };
        return;
    }
    // All of the row's images are done, or there were none. The file counts as done even when some
    // of its images failed.
    if (nextImage_ >= images_.size()) {
        ++outcome_.filesDone;
        return nextFile();
    }
    // A stop takes effect between images: the image that just ended is kept, and the rest of the
    // row is not started.
    if (stopRequested_) {
        outcome_.stopped = true;
        return finish();
    }
    const ListedImage image = images_.at(nextImage_++);
    GuardedProcedure guard(p.reporter, kProcedure, ReportForm::Long);
    bool started = false;
    guard(image.kind == ImageKind::Jpeg ? 188 : 220, [&] {
        const QString output = outputName(outputFolder_, baseName_, image.id, image.kind);
        ToolCommand command = ExtractionCommand(p.tool, image.kind, image.id, source_, output);
        command.environment = environment_;
        // The bar as it stands now: its text, and its value as a whole number.
        call_ = ShellAndWait(command, 0, &p.progressBar, p.progressBar.text(),
                             int(std::nearbyint(p.progressBar.value())), p.jobs.count(), p.pacing,
                             [this, output, image](int32_t, const CallEnd& end) {
                                 extractionEnded(output, image, end);
                             });
        started = true;
    });
    // A call that could not be started fails this image only, and the row goes on with its next
    // image.
    if (!started) {
        call_.reset();
        outcome_.failed.append({source_, image.id, toolNotStartedReason()});
        return nextImage();
    }
    // After nextFile has taken over the early listing, ahead_ is empty, so the first image's start
    // begins listing the following row.
    listAhead();
}

void ExtractionRun::extractionEnded(const QString& output, const ListedImage& image,
                                    const CallEnd& end) {
    call_.reset();
    // Written means the tool started, did not crash and left the output as a file; the exit code
    // decides the rest.
    const bool wrote = end.started && !end.crashed && QFileInfo(output).isFile();
    // Exit code 1 with a file present counts as written but damaged only when standard error holds
    // a damage line. Example: exit 1, file present, and the first line starts "the embedded JPEG
    // is damaged: ": the image is counted as written and listed as damaged.
    const QString damage =
        wrote && end.exitCode == 1 ? damageReason(end.standardError, source_) : QString();
    if (wrote && end.exitCode == 0) {
        ++outcome_.written;
    } else if (!damage.isEmpty()) {
        ++outcome_.written;
        outcome_.damaged.append({source_, image.id, damage});
    } else {
        outcome_.failed.append(
            {source_, image.id,
             end.started ? failureReason(end.standardError, source_, end.exitCode, end.crashed)
                         : toolNotStartedReason()});
    }
    nextImage();
}

void ExtractionRun::finish() {
    Parts& p = parts_;
    GuardedProcedure guard(p.reporter, kProcedure, ReportForm::Long);
    ahead_.reset(); // before its folder goes
    runFolder_.remove();
    // Rows cannot be removed while the run goes on, so any beyond the count it
    // set out with were added meanwhile.
    outcome_.addedDuringRun = std::max(0, p.jobs.count() - outcome_.filesTotal);
    guard(252, [&] { p.pointer.showDefault(); });
    guard(254, [&] { p.progressBar.setValue(0); });
    guard(256, [&] { p.progressBar.setText(idleProgressText()); });
    QString message;
    guard(260, [&] { message = closingMessage(outcome_); });
    if (p.closing) {
        p.closing(message);
    }
    // Opening a folder is offered only when every output went into that single folder.
    const bool oneFolder = outcome_.folders.size() == 1 && !outcome_.besideEachFile;
    MessageAnswer answer = MessageAnswer::Ok;
    guard(266, [&] {
        answer = p.messages.show(applicationTitle(), message, MessageIcon::None,
                                 oneFolder ? MessageButtons::OkOpenFolder : MessageButtons::Ok);
    });
    if (answer == MessageAnswer::OpenFolder) {
        const QString folder = outcome_.folders.first();
        // If there is no opener, or it reports failure, a warning names the folder.
        if (!p.openFolder || !p.openFolder(folder)) {
            guard(266, [&] {
                p.messages.show(applicationTitle(), folderNotOpenedText(folder),
                                MessageIcon::Warning, MessageButtons::Ok);
            });
        }
    }
    guard(272, [&] { isExtracting_ = false; });
    emit finished();
}

void ExtractionRun::abandon() {
    call_.reset(); // kills the call under way, which then reports nothing
    ahead_.reset();
    held_ = {};
    runFolder_.remove();
    // finished is not emitted and no message is shown.
    isExtracting_ = false;
}

} // namespace pictavon
