#include "ExtractionRun.h"
#include "ExitStatus.h"

#include "FileIdentity.h"
#include "FolderCheck.h"
#include "PathHelpers.h"
#include "ToolCommand.h"
#include "ToolRunners.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace pictavon {

// A listing started before its turn. Until its turn comes only this holds its
// call: dropping it kills the listing, which then reports nothing.
struct ExtractionRun::Ahead {
    int number = 0; // tells its report from that of a listing whose turn has come
    QString source; // the file it lists
    // The file as it was when its listing started, when that can tell a later
    // change (not when it changed just before).
    std::optional<FileIdentity> identity;
    bool regular = false; // a regular file that could be read then

    // Whether its listing still tells what the file at `path` holds.
    bool stillLists(const QString& path) const {
        const std::optional<FileIdentity> now = FileIdentity::of(path);
        if (!regular) {
            return !now; // nothing to read then, and nothing now: the same answer
        }
        return identity && now == identity;
    }
    std::unique_ptr<ToolCall> call;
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
    abandon();
}

QString ExtractionRun::claimBaseName(const QString& outputFolder, const QString& baseName,
                                     const QString& source) {
    QString candidate = baseName;
    for (int n = 2;; ++n) {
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
    GuardedProcedure guard(p.reporter, p.procedure, ReportForm::Long);
    if (guard.test(100, [&] { return isExtracting_; })) {
        return;
    }
    guard(102, [&] { isExtracting_ = true; });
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
    // Beside each file the chosen folder is not looked at.
    ChosenFolder chosen = ChosenFolder::Missing;
    if (guard.test(106, [&] {
            const Destination destination = p.destination();
            chosen = destination.besideOriginal ? ChosenFolder::Folder
                                                : chosenFolderState(destination.folder);
            return chosen != ChosenFolder::Folder;
        })) {
        const QString folder = p.destination().folder;
        if (chosen == ChosenFolder::Empty) {
            return refuse(268, noFolderChosenText());
        }
        if (chosen == ChosenFolder::NotAFolder) {
            return refuse(268, notAFolderText(folder));
        }
        const MissingFolder missing =
            p.missingFolder ? p.missingFolder(folder) : MissingFolder::Refuse;
        if (missing == MissingFolder::Declined) {
            return refuse(268, QString());
        }
        if (missing == MissingFolder::Refuse) {
            return refuse(268, missingFolderText(folder));
        }
    }
    // A chosen folder that cannot take files is found before anything starts.
    QString problem;
    guard(106, [&] {
        const Destination destination = p.destination();
        if (!destination.besideOriginal && IsFolder(destination.folder)) {
            problem = folderWriteProblem(destination.folder);
        }
    });
    if (!problem.isEmpty()) {
        return refuse(268, folderCannotTakeFilesText(p.destination().folder, problem));
    }
    ++generation_;
    stopRequested_ = false;
    folderProblems_.clear();
    guard(108, [&] { p.pointer.showBusy(); });
    guard(112, [&] {
        outcome_ = RunOutcome();
        p.jobs.clearStatuses();
    });
    claimedBy_.clear();
    // Without its folder the run still works; the tool then reads every file anew.
    runFolder_.create(p.runFolderBase);
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.remove(PrivateRunFolder::environmentName());
    if (!runFolder_.path().isEmpty()) {
        environment_.insert(PrivateRunFolder::environmentName(), runFolder_.path());
    }
    startFiles_.clear();
    pending_.clear();
    midFile_ = false;
    const int rows = guard.value<int>(
        114, [&] { return p.jobs.count(); }, 0);
    for (int row = 1; row <= rows; ++row) {
        const QString file = p.jobs.rowText(row);
        if (!pending_.contains(file)) {
            pending_.insert(file);
            startFiles_.append(file);
        }
    }
    repeatedRows_ = rows - int(startFiles_.size());
    outcome_.repeatedRows = repeatedRows_;
    outcome_.filesTotal = int(startFiles_.size());
    nextFile();
}

void ExtractionRun::askToStop() {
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
    if (answer == MessageAnswer::Yes) {
        stopRequested_ = true;
    }
    if (held_) {
        std::exchange(held_, {})();
    }
}

QString ExtractionRun::folderProblem(const QString& folder) {
    if (folder.isEmpty() || !IsFolder(folder)) {
        return {}; // the calls say what is wrong
    }
    auto known = folderProblems_.constFind(folder);
    if (known == folderProblems_.cend()) {
        known = folderProblems_.insert(folder, folderWriteProblem(folder));
    }
    return known.value();
}

void ExtractionRun::skipToNextFile() {
    // From the event loop: a long run of files skipped must not nest.
    QTimer::singleShot(0, this, [this, generation = generation_] {
        if (isExtracting_ && generation == generation_) {
            nextFile();
        }
    });
}

std::optional<QString> ExtractionRun::nextPendingFile() const {
    if (pending_.isEmpty()) {
        return std::nullopt;
    }
    const int rows = parts_.jobs.count();
    for (int row = 1; row <= rows; ++row) {
        const QString file = parts_.jobs.rowText(row);
        if (pending_.contains(file)) {
            return file;
        }
    }
    for (const QString& file : startFiles_) {
        if (pending_.contains(file)) {
            return file;
        }
    }
    return std::nullopt;
}

void ExtractionRun::nextFile() {
    Parts& p = parts_;
    GuardedProcedure guard(p.reporter, p.procedure, ReportForm::Long);
    midFile_ = false;
    if (pending_.isEmpty()) {
        return finish();
    }
    if (stopRequested_) {
        outcome_.stopped = true;
        return finish();
    }
    std::optional<QString> next;
    guard(116, [&] { next = nextPendingFile(); });
    if (!next) {
        return finish();
    }
    source_ = *next;
    pending_.remove(source_);
    const int begun = outcome_.filesTotal - int(pending_.size());
    // The share of files begun, of those in the list now (a repeated row is no file of its own).
    guard(118, [&] {
        p.progressBar.setValue(double(begun) / (p.jobs.count() - repeatedRows_) * 100.0);
    });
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
        beside = destination.besideOriginal && !destination.toChosenFolder;
        outputFolder_ = OutputFolder(destination, source_);
    });
    // Beside each file, each file's own folder is tried as it comes.
    if (const QString problem = beside ? folderProblem(outputFolder_) : QString();
        !problem.isEmpty()) {
        outcome_.unwritable.append({source_, problem});
        ++outcome_.filesDone;
        outcome_.filesInOrder.append(source_);
        return skipToNextFile();
    }
    guard(126, [&] { baseName_ = claimBaseName(outputFolder_, BaseName(source_), source_); });
    if (beside) {
        outcome_.besideEachFile = true;
    } else if (!outputFolder_.isEmpty() && !outcome_.folders.contains(outputFolder_)) {
        outcome_.folders.append(outputFolder_);
    }

    // The list's order may have changed since, or the file itself: a listing of
    // another file, or of the file as it was, is dropped and the file listed anew.
    if (ahead_ && (ahead_->source != source_ || !ahead_->stillLists(source_))) {
        ahead_.reset();
    }
    if (ahead_ && ahead_->ended) {
        const std::unique_ptr<Ahead> ahead = std::move(ahead_);
        return listingEnded(ahead->output, ahead->end);
    }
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
                                     call_.reset();
                                     listingEnded(output, end);
                                 });
        started = true;
    });
    if (!started) {
        call_.reset();
        return listingEnded(QString(), CallEnd{});
    }
    listAhead();
}

QString ExtractionRun::listingProblem(const CallEnd& end) const {
    // A listing cut short by damage still names what was read before it.
    const bool damaged = end.started && (end.crashed || end.exitCode != SWFEXTRACT_EXIT_DONE);
    return damaged ? failureReason(end.standardError, source_, end.exitCode, end.crashed)
                   : QString();
}

EmptyFile ExtractionRun::emptyFile(const CallEnd& end) const {
    if (!end.started) {
        return {source_, toolNotStartedReason(), true};
    }
    if (end.crashed || end.exitCode != SWFEXTRACT_EXIT_DONE) {
        return {source_,
                listingFailureReason(end.standardError, source_, end.exitCode, end.crashed), true};
    }
    return {source_, noPicturesReason(), false};
}

void ExtractionRun::listAhead() {
    const Parts& p = parts_;
    // Nothing new starts while the stop question is open or once stopping.
    if (!p.listAhead || ahead_ || pending_.isEmpty() || askingToStop_ || stopRequested_) {
        return;
    }
    auto ahead = std::make_unique<Ahead>();
    const int number = ahead->number = ++aheadNumber_;
    try {
        const std::optional<QString> next = nextPendingFile();
        if (!next) {
            return;
        }
        ahead->source = *next;
        const timespec start = p.now ? p.now() : FileIdentity::now();
        ahead->identity = FileIdentity::of(ahead->source);
        ahead->regular = ahead->identity.has_value();
        if (ahead->identity && !ahead->identity->settledBefore(start)) {
            ahead->identity.reset();
        }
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
    if (ahead_ && ahead_->number == number) { // kept for its turn
        ahead_->call.reset();
        ahead_->output = output;
        ahead_->end = end;
        ahead_->ended = true;
        return;
    }
    // Its turn came while it ran: it is the listing under way.
    call_.reset();
    listingEnded(output, end);
}

void ExtractionRun::listingEnded(const QString& listingText, const CallEnd& end) {
    GuardedProcedure guard(parts_.reporter, parts_.procedure, ReportForm::Long);
    ImageListing listing;
    guard(162, [&] { listing = readImageListing(listingText); });
    const QString problem = listingProblem(end);
    if (guard.test(244, [&] { return !listing.yieldedImages; })) {
        guard(246, [&] { outcome_.emptyFiles.append(emptyFile(end)); });
    } else if (!problem.isEmpty()) {
        outcome_.problems.append({source_, problem});
    }
    images_ = listing.images;
    nextImage_ = 0;
    nextImage();
}

void ExtractionRun::nextImage() {
    Parts& p = parts_;
    if (askingToStop_) {
        held_ = [this] { nextImage(); };
        return;
    }
    if (nextImage_ >= images_.size()) {
        ++outcome_.filesDone;
        outcome_.filesInOrder.append(source_);
        return nextFile();
    }
    if (stopRequested_) {
        outcome_.stopped = true;
        return finish();
    }
    const ListedImage image = images_.at(nextImage_++);
    midFile_ = true;
    GuardedProcedure guard(p.reporter, p.procedure, ReportForm::Long);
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
    if (!started) {
        call_.reset();
        outcome_.failed.append({source_, image.id, toolNotStartedReason()});
        return nextImage();
    }
    listAhead();
}

void ExtractionRun::extractionEnded(const QString& output, const ListedImage& image,
                                    const CallEnd& end) {
    call_.reset();
    const bool wrote = end.started && !end.crashed && QFileInfo(output).isFile();
    if (wrote && end.exitCode == SWFEXTRACT_EXIT_DONE) {
        ++outcome_.written;
        ++outcome_.writtenBy[source_];
    } else if (wrote && end.exitCode == SWFEXTRACT_EXIT_WRITTEN_DAMAGED) {
        ++outcome_.written;
        ++outcome_.writtenBy[source_];
        outcome_.damaged.append({source_, image.id, damageReason(end.standardError, source_)});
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
    GuardedProcedure guard(p.reporter, p.procedure, ReportForm::Long);
    ahead_.reset(); // before its folder goes
    runFolder_.remove();
    // A stop in the middle of a file counts that file as begun.
    outcome_.filesBegun = outcome_.filesDone + (midFile_ ? 1 : 0);
    if (midFile_) {
        outcome_.stoppedIn = source_;
    }
    guard(250, [&] { markRows(p.jobs, outcome_); });
    // Files in the list now that it did not set out with were added meanwhile.
    QSet<QString> added;
    guard(250, [&] {
        const QSet<QString> started(startFiles_.cbegin(), startFiles_.cend());
        for (int row = 1; row <= p.jobs.count(); ++row) {
            const QString file = p.jobs.rowText(row);
            if (!started.contains(file)) {
                added.insert(file);
            }
        }
    });
    outcome_.addedDuringRun = int(added.size());
    guard(252, [&] { p.pointer.showDefault(); });
    guard(254, [&] { p.progressBar.setValue(0); });
    guard(256, [&] { p.progressBar.setText(idleProgressText()); });
    QString message;
    guard(260, [&] { message = closingMessage(outcome_); });
    if (p.closing) {
        p.closing(runSummary(outcome_));
    }
    const bool oneFolder = outcome_.folders.size() == 1 && !outcome_.besideEachFile;
    MessageAnswer answer = MessageAnswer::Ok;
    guard(266, [&] {
        answer = p.messages.show(applicationTitle(), message, MessageIcon::None,
                                 oneFolder ? MessageButtons::OkOpenFolder : MessageButtons::Ok);
    });
    if (answer == MessageAnswer::OpenFolder) {
        const QString folder = outcome_.folders.first();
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
    isExtracting_ = false;
}

} // namespace pictavon
