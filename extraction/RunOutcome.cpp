/*
 * Builds the run's closing message from a RunOutcome. closingMessage picks a head (stopped,
 * finished with errors, or done), then counts the written images and says where they went. It then
 * adds paragraphs for empty files, listing problems, failed images and damaged images grouped by
 * reason, and renamed sources; each paragraph is left out when it has nothing to show.
 * failureReason and damageReason turn the tool's standard error into those reasons.
 */
#include "RunOutcome.h"

#include <QHash>
#include <QRegularExpression>

namespace pictavon {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString images(int count) {
    // Singular only for exactly one; 0 gives "0 images".
    return count == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(count);
}

QString whereWritten(const RunOutcome& outcome) {
    // With no folder recorded, the text says "next to each file" whatever besideEachFile holds.
    if (outcome.folders.isEmpty()) {
        return QStringLiteral(" next to each file.");
    }
    QString where = outcome.folders.size() == 1
                        ? QStringLiteral(" to ") + outcome.folders.first()
                        : QStringLiteral(" to %1 folders").arg(outcome.folders.size());
    if (outcome.besideEachFile) {
        where += QStringLiteral(" and next to each file");
    }
    return where + QLatin1Char('.');
}

QString emptyFilesText(const QStringList& files) {
    QString list;
    for (const QString& file : files) {
        list += file + kCrLf;
    }
    // A list made only of blank entries counts as none.
    if (list.trimmed().isEmpty()) {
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

// Under a heading that counts them, one paragraph per reason, in order of
// first appearance: the reason with its count, then each file with its ids.
QString imagesByReasonText(const QList<FailedImage>& failed, const QString& heading) {
    if (failed.isEmpty()) {
        return {};
    }
    struct Group {
        QString reason;
        int count = 0;
        QStringList sources;
        QHash<QString, QStringList> ids;
    };
    QList<Group> groups;
    QHash<QString, qsizetype> groupOf;
    for (const FailedImage& image : failed) {
        // groupOf maps a reason to its index in groups, so groups keep their first-appearance
        // order while lookup stays by reason.
        auto found = groupOf.constFind(image.reason);
        if (found == groupOf.cend()) {
            found = groupOf.insert(image.reason, groups.size());
            groups.append({image.reason, 0, {}, {}});
        }
        Group& group = groups[found.value()];
        ++group.count;
        // A source joins a group's sources the first time it appears there, and all of its ids
        // collect under it. Example: X for a.swf id 3, Y for b.swf id 5, X for a.swf id 7 gives "X
        // (2 images):" with "a.swf: ids 3, 7", then "Y (1 image):".
        if (!group.ids.contains(image.source)) {
            group.sources.append(image.source);
        }
        group.ids[image.source].append(image.id);
    }
    // The heading's %1 gets the total, for example "3 images could not be written:".
    QString text = kCrLf + kCrLf + heading.arg(images(int(failed.size())));
    for (const Group& group : groups) {
        text += kCrLf + kCrLf + group.reason + QStringLiteral(" (%1):").arg(images(group.count));
        for (const QString& source : group.sources) {
            const QStringList& ids = group.ids[source];
            text += kCrLf + source +
                    (ids.size() == 1 ? QStringLiteral(": id ") : QStringLiteral(": ids ")) +
                    ids.join(QStringLiteral(", "));
        }
    }
    return text;
}

// A paragraph of its own: the heading, then one line each; nothing without lines.
QString listParagraph(const QString& heading, const QStringList& lines) {
    if (lines.isEmpty()) {
        return {};
    }
    return kCrLf + kCrLf + heading + kCrLf + lines.join(kCrLf);
}

QString problemsText(const QList<FileProblem>& problems) {
    QStringList lines;
    for (const FileProblem& problem : problems) {
        lines.append(problem.source + QStringLiteral(": ") + problem.reason);
    }
    return listParagraph(QStringLiteral("The tool reported a problem with these files; images "
                                        "after it may be missing:"),
                         lines);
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
    // Keeps the text after the last ": ", or the whole text when there is none.
    const qsizetype at = text.lastIndexOf(QStringLiteral(": "));
    return at < 0 ? text : text.mid(at + 2);
}

} // namespace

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

// The tool's first line on standard error without the tool's and the file's
// name in front.
QString firstToolLine(const QByteArray& standardError, const QString& sourcePath) {
    // Only the first line counts, decoded with the local 8-bit encoding.
    QString line = QString::fromLocal8Bit(standardError).section(QLatin1Char('\n'), 0, 0).trimmed();
    // The prefixes are tried in order, each at most once: the tool's name first, then the file's
    // path. Example: "swfextract: /a/b.swf: bad header" becomes "bad header".
    for (const QString& prefix :
         {QStringLiteral("swfextract: "), sourcePath + QStringLiteral(": ")}) {
        if (line.startsWith(prefix)) {
            line = line.mid(prefix.size());
        }
    }
    return line;
}

QString failureReason(const QByteArray& standardError, const QString& sourcePath, int exitCode,
                      bool crashed) {
    const QString line = firstToolLine(standardError, sourcePath);
    if (!line.isEmpty()) {
        // Of "read error: unexpected end" only "unexpected end" is kept; if that part is blank,
        // the whole line is used.
        const QString cause = lastPart(line).trimmed();
        return cause.isEmpty() ? line : cause;
    }
    // Without text from the tool, a crash is named before the exit status; status 0 leaves only
    // "wrote no file".
    if (crashed) {
        return QStringLiteral("The tool stopped unexpectedly");
    }
    if (exitCode != 0) {
        return QStringLiteral("The tool ended with status %1").arg(exitCode);
    }
    return QStringLiteral("The tool wrote no file");
}

QString damageReason(const QByteArray& standardError, const QString& sourcePath) {
    const QString line = firstToolLine(standardError, sourcePath);
    static const QRegularExpression damaged(
        QStringLiteral("^the (embedded (JPEG|PNG)|picture's data) is damaged: "));
    // Only lines that open with one of these phrases count, and then the whole line, detail
    // included, is the reason.
    return damaged.match(line).hasMatch() ? line : QString();
}

QString closingMessage(const RunOutcome& outcome) {
    QString head;
    // A stop takes precedence over errors in the head.
    if (outcome.stopped) {
        head = stoppedText() + kCrLf +
               QStringLiteral("Extracting was stopped after %1 of %2 files.")
                   .arg(outcome.filesDone)
                   .arg(outcome.filesTotal) +
               kCrLf;
    } else if (!outcome.failed.isEmpty() || !outcome.damaged.isEmpty() ||
               !outcome.problems.isEmpty() ||
               (outcome.written == 0 && !outcome.emptyFiles.isEmpty())) {
        head = finishedWithErrorsText() + kCrLf;
    } else {
        head = doneText() + kCrLf;
    }
    head += images(outcome.written) + QStringLiteral(" written") + whereWritten(outcome);
    // Exactly one added file gets its own wording; 0 adds nothing.
    if (outcome.addedDuringRun == 1) {
        head += kCrLf + QStringLiteral("1 file added during the run was not extracted; it is "
                                       "still in the list.");
    } else if (outcome.addedDuringRun > 1) {
        head += kCrLf + QStringLiteral("%1 files added during the run were not extracted; they "
                                       "are still in the list.")
                            .arg(outcome.addedDuringRun);
    }
    // The paragraphs always follow in this order; each empty one adds no text.
    return head + emptyFilesText(outcome.emptyFiles) + problemsText(outcome.problems) +
           imagesByReasonText(outcome.failed, QStringLiteral("%1 could not be written:")) +
           imagesByReasonText(outcome.damaged,
                              QStringLiteral("%1 written as stored in the file, but damaged:")) +
           renamedText(outcome.renamed);
}

} // namespace pictavon
