/*
 * Runs "Start Extracting" as one guarded procedure whose steps carry statement numbers, so a
 * failing step is reported and the run goes on. For each row it reads the destination again, lists
 * the file's images through FileExtraction and readImageListing, extracts each, and collects files
 * that yielded nothing into the closing message. claimBaseName keeps per-run output names apart,
 * and isExtracting_ refuses a second start while one runs.
 */
#include "ExtractionRun.h"

#include "PathHelpers.h"

namespace pictavon {

namespace {

// Ends with a blank because the report joins "at line " straight after it.
const QString kProcedure = QStringLiteral("in Tessaldi2021/08/31.Form1.PushButton2_Click ");
const QString kCrLf = QStringLiteral("\r\n");

} // namespace

QString ExtractionRun::closingMessage(const QString& failedFiles) {
    QString tail;
    // Whitespace-only text counts as no failures, leaving just "Done.".
    if (!failedFiles.trimmed().isEmpty()) {
        tail = kCrLf + kCrLf + QStringLiteral("The following files: ") + kCrLf + failedFiles +
               kCrLf + kCrLf +
               QStringLiteral("SWF could not be read or SWF does not contain any images to "
                              "extract. ") +
               kCrLf + kCrLf +
               QStringLiteral("Please try opening these SWF files in your web browser (Google "
                              "Chrome for example) to see if they actually play like valid SWF "
                              "files or have images that can be extracted.");
    }
    return QStringLiteral("Done.") + tail;
}

QString ExtractionRun::claimBaseName(const QString& outputFolder, const QString& baseName,
                                     const QString& source) {
    QString candidate = baseName;
    // Ends once a name is free or already claimed by this source: if "a" belongs to x, source y
    // gets "a (2)" and a third source "a (3)".
    for (int n = 2;; ++n) {
        const QString key = outputFolder + candidate;
        const auto claimed = claimedBy_.constFind(key);
        if (claimed == claimedBy_.cend()) {
            claimedBy_.insert(key, source);
            return candidate;
        }
        if (claimed.value() == source) {
            return candidate; // the same file listed again writes its own images again
        }
        candidate = baseName + QStringLiteral(" (%1)").arg(n);
    }
}

void ExtractionRun::PushButton2_Click() {
    Parts& p = parts_;
    GuardedProcedure guard(p.reporter, kProcedure, ReportForm::Long);
    // processEvents below can deliver another click mid-run; this refuses it.
    if (guard.test(100, [&] { return isExtracting_; })) {
        return;
    }
    guard(102, [&] { isExtracting_ = true; });
    // Every exit after 102 calls this, so the flag is cleared and later clicks are not blocked.
    const auto done = [&] { guard(272, [&] { isExtracting_ = false; }); };

    if (guard.test(104, [&] { return p.jobs.count() == 0; })) {
        guard(270, [&] {
            p.messages.show(applicationTitle(), QStringLiteral("No files added."),
                            MessageIcon::None, MessageButtons::Ok);
        });
        return done();
    }
    if (guard.test(106, [&] {
            // A destination beside the original needs no existing folder; since a failing test
            // counts as true, an exception here also stops the run.
            return !IsFolder(p.destination().folder) && !p.destination().besideOriginal;
        })) {
        guard(268, [&] {
            p.messages.show(applicationTitle(),
                            QStringLiteral("Folder does not exist. Please select another folder."),
                            MessageIcon::None, MessageButtons::Ok);
        });
        return done();
    }
    guard(108, [&] { p.pointer.showBusy(); });
    QString failedFiles;
    guard(112, [&] { failedFiles.clear(); });
    // Each run starts with no claimed names, so rerunning the same list writes the same names
    // again.
    claimedBy_.clear();

    // The row count is fixed here; if reading it fails the fallback 0 skips the loop.
    const int n = guard.value<int>(
        114, [&] { return p.jobs.count(); }, 0);
    for (int i = 1; i <= n; ++i) {
        QString source;
        guard(116, [&] { source = p.jobs.rowText(i); });
        // With 4 rows, row 1 shows 25 and row 4 shows 100, set before that file is processed.
        guard(118, [&] { p.progressBar.setValue(double(i) / p.jobs.count() * 100.0); });
        guard(120,
              [&] { p.progressBar.setText(QStringLiteral("Processing: ") + GetFileName(source)); });
        guard(122, [&] { p.processEvents(); });
        guard(124, [&] { p.pointer.showBusy(); });

        const FileExtraction file{p.tool, &p.progressBar, p.jobs.count(), p.pacing};
        QString outputFolder;
        guard(146, [&] { outputFolder = OutputFolder(p.destination(), source); });
        QString baseName;
        guard(126, [&] { baseName = claimBaseName(outputFolder, BaseName(source), source); });
        QString listingText;
        guard(160, [&] { listingText = file.list(source); });
        ImageListing listing;
        guard(162, [&] { listing = readImageListing(listingText); });
        for (const ListedImage& image : listing.images) {
            // The statement number tells a failed JPEG extraction (188) from any other kind (220).
            guard(image.kind == ImageKind::Jpeg ? 188 : 220,
                  [&] { file.extract(image, source, outputFolder, baseName); });
        }
        // A failing check counts as true, so that file is listed as failed too.
        if (guard.test(244, [&] { return !listing.yieldedImages; })) {
            guard(246, [&] { failedFiles += source + kCrLf; });
        }
    }
    // Pointer and bar return to their idle state before the closing message.
    guard(252, [&] { p.pointer.showDefault(); });
    guard(254, [&] { p.progressBar.setValue(0); });
    guard(256, [&] { p.progressBar.setText(idleProgressText()); });
    QString message;
    guard(260, [&] { message = closingMessage(failedFiles); });
    guard(266, [&] {
        p.messages.show(applicationTitle(), message, MessageIcon::None, MessageButtons::Ok);
    });
    // Cleared only after the closing message returns, so clicks while it is shown are still
    // refused.
    done();
}

} // namespace pictavon
