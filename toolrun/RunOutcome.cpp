/*
 * Turns a finished run's RunOutcome into what the user sees: per-file results that mark the job
 * list's rows, a headline with a detail line, and the closing message. The message is a head
 * followed by one paragraph for each kind of trouble. Failure reasons come from the tool's first
 * line on standard error, with the tool's and the file's prefix cut off, and fall back to fixed
 * texts. For per-file results, recordsByFile first gathers each file's records in one pass over
 * each list, and resultOf then picks a status by fixed precedence.
 */
#include "RunOutcome.h"

#include "ToolCall.h"

#include <QHash>
#include <algorithm>
#include <utility>

namespace pictavon {

namespace {

// Every line of the closing message ends in CR LF.
const QString kCrLf = QStringLiteral("\r\n");

QString images(int count) {
    // Singular only for exactly 1: 0 gives "0 images" and 2 gives "2 images".
    return count == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(count);
}

QString whereWritten(const RunOutcome& outcome) {
    // With no folder recorded, every image went next to its source.
    if (outcome.folders.isEmpty()) {
        return QStringLiteral(" next to each file.");
    }
    // One folder is named; more are only counted, as in " to 3 folders".
    QString where = outcome.folders.size() == 1
                        ? QStringLiteral(" to ") + outcome.folders.first()
                        : QStringLiteral(" to %1 folders").arg(outcome.folders.size());
    if (outcome.besideEachFile) {
        where += QStringLiteral(" and next to each file");
    }
    return where + QLatin1Char('.');
}

// A paragraph of its own: the heading, then one line each; nothing without lines.
QString listParagraph(const QString& heading, const QStringList& lines) {
    // A list with no lines adds nothing, not even blank lines.
    if (lines.isEmpty()) {
        return {};
    }
    // The two CR LFs in front leave one empty line between this paragraph and the text before it.
    return kCrLf + kCrLf + heading + kCrLf + lines.join(kCrLf);
}

// The files that could not be read, each once, with its reason after its
// path, under the sentences that have always said so.
QString unreadableFilesText(const QList<EmptyFile>& files) {
    QString list;
    for (const EmptyFile& file : files) {
        // Only unreadable files go here; files that were read but are empty appear in
        // noPicturesText instead.
        if (file.unreadable) {
            list += file.source + QStringLiteral(": ") + file.reason + kCrLf;
        }
    }
    if (list.isEmpty()) {
        return {};
    }
    return kCrLf + kCrLf + QStringLiteral("The following files: ") + kCrLf + list + kCrLf + kCrLf +
           QStringLiteral("SWF could not be read or SWF does not contain any images to "
                          "extract. ") +
           kCrLf + kCrLf +
           QStringLiteral("Please try opening these SWF files in your web browser (Google "
                          "Chrome for example) to see if they actually play like valid SWF "
                          "files or have images that can be extracted.");
}

// The files that were read and hold no picture: no failure, a group of their own.
QString noPicturesText(const QList<EmptyFile>& files) {
    QStringList paths;
    for (const EmptyFile& file : files) {
        if (!file.unreadable) {
            paths.append(file.source);
        }
    }
    // The heading counts only the readable empty files, for example "2 files hold no pictures:".
    return listParagraph(paths.size() == 1
                             ? QStringLiteral("1 file holds no pictures:")
                             : QStringLiteral("%1 files hold no pictures:").arg(paths.size()),
                         paths);
}

bool anyUnreadable(const QList<EmptyFile>& files) {
    return std::any_of(files.cbegin(), files.cend(),
                       [](const EmptyFile& file) { return file.unreadable; });
}

// Under a heading that counts them, one paragraph per reason, in order of
// first appearance: the reason with its count, then each file with its ids.
QString imagesByReasonText(const QList<FailedImage>& failed, const QString& heading) {
    if (failed.isEmpty()) {
        return {};
    }
    // One reason's entry: its total image count across all files, the files in order of first
    // appearance, and each file's ids.
    struct Group {
        QString reason;
        int count = 0;
        QStringList sources;
        QHash<QString, QStringList> ids;
    };
    QList<Group> groups;
    QHash<QString, qsizetype> groupOf;
    for (const FailedImage& image : failed) {
        // The first time a reason appears, a group is appended and its index is recorded, so
        // groups keep the order in which their reasons first appear.
        auto found = groupOf.constFind(image.reason);
        if (found == groupOf.cend()) {
            found = groupOf.insert(image.reason, groups.size());
            groups.append({image.reason, 0, {}, {}});
        }
        Group& group = groups[found.value()];
        ++group.count;
        // A file is listed once per reason, however many of its ids failed for that reason.
        if (!group.ids.contains(image.source)) {
            group.sources.append(image.source);
        }
        // Ids keep their order in the failed list.
        group.ids[image.source].append(image.id);
    }
    // The heading's %1 takes the total. For example, three failures give "3 images could not be
    // written:".
    QString text = kCrLf + kCrLf + heading.arg(images(int(failed.size())));
    for (const Group& group : groups) {
        // Each reason line carries its own count, such as "Permission denied (2 images):".
        text += kCrLf + kCrLf + group.reason + QStringLiteral(" (%1):").arg(images(group.count));
        for (const QString& source : group.sources) {
            const QStringList& ids = group.ids[source];
            // A file with failed ids 4 and 7 under one reason gives "path: ids 4, 7"; a single id
            // gives "path: id 4".
            text += kCrLf + source +
                    (ids.size() == 1 ? QStringLiteral(": id ") : QStringLiteral(": ids ")) +
                    ids.join(QStringLiteral(", "));
        }
    }
    return text;
}

// One line a file: "path: reason".
QStringList problemLines(const QList<FileProblem>& problems) {
    QStringList lines;
    for (const FileProblem& problem : problems) {
        lines.append(problem.source + QStringLiteral(": ") + problem.reason);
    }
    return lines;
}

QString problemsText(const QList<FileProblem>& problems) {
    return listParagraph(QStringLiteral("The tool reported a problem with these files; images "
                                        "after it may be missing:"),
                         problemLines(problems));
}

QString unwritableText(const QList<FileProblem>& files) {
    return listParagraph(
        QStringLiteral("Nothing was extracted from these files, as their folder cannot take "
                       "files:"),
        problemLines(files));
}

QString renamedText(const QList<RenamedSource>& renamed) {
    QStringList lines;
    for (const RenamedSource& file : renamed) {
        lines.append(file.name + QStringLiteral(" \u2190 ") + file.source);
    }
    return listParagraph(QStringLiteral("Named apart from an earlier file of the same name in "
                                        "the same folder (new name \u2190 file):"),
                         lines);
}

QString lastPart(const QString& text) {
    // Keeps only the text after the last ": ", so "a: b: c" gives "c"; text without one is kept
    // whole.
    const qsizetype at = text.lastIndexOf(QStringLiteral(": "));
    return at < 0 ? text : text.mid(at + 2);
}

} // namespace

QString folderCannotTakeFilesText(const QString& folder, const QString& reason) {
    return QStringLiteral("Images cannot be written to %1: %2. Please select another folder.")
        .arg(folder, reason);
}

QString doneText() {
    return QStringLiteral("Done.");
}
QString finishedWithErrorsText() {
    return QStringLiteral("Finished with errors.");
}
QString stoppedText() {
    return QStringLiteral("Stopped.");
}

QString toolNotStartedReason() {
    return QStringLiteral("The tool could not be started");
}

QString noPicturesReason() {
    return QStringLiteral("it holds no pictures");
}

// The tool's first line on standard error without the tool's and the file's
// name in front.
QString firstToolLine(const QByteArray& standardError, const QString& sourcePath) {
    // Only the first line of standard error is used, trimmed at both ends.
    QString line = QString::fromLocal8Bit(standardError).section(QLatin1Char('\n'), 0, 0).trimmed();
    // The tool's prefix is checked first and then the file's, each cut at most once, so a line
    // that starts with the tool's prefix followed by "path: " loses both.
    for (const QString& prefix :
         {QStringLiteral(SWFEXTRACT_MESSAGE_PREFIX), sourcePath + QStringLiteral(": ")}) {
        if (line.startsWith(prefix)) {
            line = line.mid(prefix.size());
        }
    }
    return line;
}

QString failureReason(const QByteArray& standardError, const QString& sourcePath, int exitCode,
                      bool crashed) {
    const QString line = firstToolLine(standardError, sourcePath);
    // A line from the tool wins, and only its last ": "-separated part is kept. "x: y: Permission
    // denied" gives "Permission denied". When that part is blank, the whole line is kept.
    if (!line.isEmpty()) {
        const QString cause = lastPart(line).trimmed();
        return cause.isEmpty() ? line : cause;
    }
    // With no line, a crash comes first, then a nonzero status, and a clean exit that still wrote
    // nothing comes last.
    if (crashed) {
        return QStringLiteral("The tool stopped unexpectedly");
    }
    if (exitCode != 0) {
        return QStringLiteral("The tool ended with status %1").arg(exitCode);
    }
    return QStringLiteral("The tool wrote no file");
}

QString listingFailureReason(const QByteArray& standardError, const QString& sourcePath,
                             int exitCode, bool crashed) {
    const QString line = firstToolLine(standardError, sourcePath);
    // A listing failure keeps the whole tool line, not only its last part; without a line it uses
    // the same fallbacks as failureReason.
    return line.isEmpty() ? failureReason(standardError, sourcePath, exitCode, crashed) : line;
}

QString damageReason(const QByteArray& standardError, const QString& sourcePath) {
    const QString line = firstToolLine(standardError, sourcePath);
    return line.isEmpty() ? QStringLiteral("the picture's data is damaged") : line;
}

namespace {

// A file's records in the outcome: the first of each kind, and how many.
struct Records {
    // These pointers point into the outcome's lists, so they are valid only while that outcome
    // lives unchanged.
    const FileProblem* unwritable = nullptr;
    const EmptyFile* empty = nullptr;
    const FailedImage* failed = nullptr;
    int failures = 0;
    const FailedImage* damaged = nullptr;
    int damages = 0;
    const FileProblem* problem = nullptr;
};

// Every file's records, by file, from one pass over each list.
QHash<QString, Records> recordsByFile(const RunOutcome& outcome, qsizetype& read) {
    QHash<QString, Records> records;
    // Keeps the first entry's address; later entries for the same file never replace it.
    const auto first = [](auto*& kept, const auto& entry) { kept = kept ? kept : &entry; };
    for (const FileProblem& entry : outcome.unwritable) {
        // operator[] makes an empty Records the first time a file is seen.
        first(records[entry.source].unwritable, entry);
    }
    for (const EmptyFile& entry : outcome.emptyFiles) {
        first(records[entry.source].empty, entry);
    }
    for (const FailedImage& entry : outcome.failed) {
        Records& file = records[entry.source];
        first(file.failed, entry);
        ++file.failures;
    }
    for (const FailedImage& entry : outcome.damaged) {
        Records& file = records[entry.source];
        first(file.damaged, entry);
        ++file.damages;
    }
    for (const FileProblem& entry : outcome.problems) {
        first(records[entry.source].problem, entry);
    }
    // read grows by the number of entries in all five lists together, whichever files they belong
    // to.
    read += outcome.unwritable.size() + outcome.emptyFiles.size() + outcome.failed.size() +
            outcome.damaged.size() + outcome.problems.size();
    return records;
}

FileResult resultOf(const RunOutcome& outcome, const QString& source, const Records& records) {
    // An unwritable folder outranks every other record: the file is Failed whatever else is
    // recorded for it.
    if (const FileProblem* unwritable = records.unwritable) {
        return {source, RowStatus::Failed,
                QStringLiteral("Nothing extracted: its folder cannot take files: ") +
                    unwritable->reason};
    }
    // Next comes an empty file: Failed when it could not be read, NoPictures when it was read and
    // holds nothing.
    if (const EmptyFile* empty = records.empty) {
        return empty->unreadable
                   ? FileResult{source, RowStatus::Failed,
                                QStringLiteral("Nothing extracted: ") + empty->reason}
                   : FileResult{source, RowStatus::NoPictures,
                                QStringLiteral("Nothing to extract: ") + empty->reason};
    }
    // value() gives 0 for a file that has no count in writtenBy.
    const int written = outcome.writtenBy.value(source);
    const FailedImage* failed = records.failed;
    const FailedImage* damaged = records.damaged;
    const FileProblem* problem = records.problem;
    const bool stopped = source == outcome.stoppedIn;
    // A file without trouble that is not the stopped one and wrote nothing is NoPictures, not
    // Failed.
    if (!failed && !damaged && !problem && !stopped) {
        return {source, written > 0 ? RowStatus::Written : RowStatus::NoPictures,
                images(written) + QStringLiteral(" written")};
    }
    // Troubles are appended in a fixed order: failed, damaged, tool problem, stopped. For example,
    // 3 written and 2 failed with "disk full" gives "3 images written; 2 images could not be
    // written: disk full", and the status is Partly.
    QString reason = images(written) + QStringLiteral(" written");
    if (failed) {
        reason += QStringLiteral("; %1 could not be written: ").arg(images(records.failures)) +
                  failed->reason;
    }
    if (damaged) {
        reason += QStringLiteral("; %1 damaged: ").arg(images(records.damages)) + damaged->reason;
    }
    if (problem) {
        reason += QStringLiteral("; the tool reported a problem: ") + problem->reason;
    }
    if (stopped) {
        reason += QStringLiteral("; stopped before the rest");
    }
    // Any trouble with nothing written is Failed.
    return {source, written > 0 ? RowStatus::Partly : RowStatus::Failed, reason};
}

} // namespace

QList<FileResult> fileResults(const RunOutcome& outcome, qsizetype* recordsRead) {
    qsizetype read = 0;
    // Records are gathered once for all files, so each lookup below is a hash lookup, not a scan
    // of the lists.
    const QHash<QString, Records> records = recordsByFile(outcome, read);
    if (recordsRead) {
        *recordsRead = read;
    }
    QList<FileResult> results;
    // One extra slot is reserved for the stopped file's result.
    results.reserve(outcome.filesInOrder.size() + 1);
    for (const QString& source : outcome.filesInOrder) {
        // A file with no records gets an empty Records from value(), so only writtenBy decides its
        // status.
        results.append(resultOf(outcome, source, records.value(source)));
    }
    // The file that was stopped in is appended after the files in filesInOrder.
    if (!outcome.stoppedIn.isEmpty()) {
        results.append(resultOf(outcome, outcome.stoppedIn, records.value(outcome.stoppedIn)));
    }
    return results;
}

void markRows(JobList& jobs, const RunOutcome& outcome) {
    jobs.setStatuses(fileResults(outcome));
}

RunSummary runSummary(const RunOutcome& outcome) {
    RunSummary summary;
    summary.stopped = outcome.stopped;
    // Stopped outranks errors. Files that were read but hold nothing do not count as errors; only
    // unreadable ones do.
    if (outcome.stopped) {
        summary.headline = stoppedText();
    } else if (!outcome.failed.isEmpty() || !outcome.damaged.isEmpty() ||
               !outcome.problems.isEmpty() || !outcome.unwritable.isEmpty() ||
               anyUnreadable(outcome.emptyFiles)) {
        summary.headline = finishedWithErrorsText();
    } else {
        summary.headline = doneText();
    }
    // The detail line joins the count with its place, for example "5 images written to /out/.".
    summary.detail = images(outcome.written) + QStringLiteral(" written") + whereWritten(outcome);
    return summary;
}

QString closingMessage(const RunOutcome& outcome) {
    const RunSummary summary = runSummary(outcome);
    QString head = summary.headline + kCrLf;
    // The line with how many files were begun comes between the headline and the detail, only when
    // the run was stopped.
    if (outcome.stopped) {
        head += QStringLiteral("Extracting was stopped after %1 of %2 files.")
                    .arg(outcome.filesBegun)
                    .arg(outcome.filesTotal) +
                kCrLf;
    }
    head += summary.detail;
    // Files added during the run get a sentence only when there is at least one, worded for one or
    // for many.
    if (outcome.addedDuringRun == 1) {
        head += kCrLf + QStringLiteral("1 file added during the run was not extracted; it is "
                                       "still in the list.");
    } else if (outcome.addedDuringRun > 1) {
        head += kCrLf + QStringLiteral("%1 files added during the run were not extracted; they "
                                       "are still in the list.")
                            .arg(outcome.addedDuringRun);
    }
    // Repeated rows are told the same way, singular for exactly 1.
    if (outcome.repeatedRows == 1) {
        head += kCrLf + QStringLiteral("1 row repeats a file listed above it; the file was "
                                       "extracted once.");
    } else if (outcome.repeatedRows > 1) {
        head += kCrLf + QStringLiteral("%1 rows repeat files listed above them; each file was "
                                       "extracted once.")
                            .arg(outcome.repeatedRows);
    }
    // The paragraphs follow in a fixed order: unwritable folders, unreadable files, tool problems,
    // failed images, damaged images, files without pictures, renamed outputs. Each one that has no
    // entries adds nothing.
    return head + unwritableText(outcome.unwritable) + unreadableFilesText(outcome.emptyFiles) +
           problemsText(outcome.problems) +
           imagesByReasonText(outcome.failed, QStringLiteral("%1 could not be written:")) +
           imagesByReasonText(outcome.damaged,
                              QStringLiteral("%1 written as stored in the file, but damaged:")) +
           noPicturesText(outcome.emptyFiles) + renamedText(outcome.renamed);
}

} // namespace pictavon
