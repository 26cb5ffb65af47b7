/*
 * Carries out the window's list commands on the JobListModel behind the view. Removals and clears
 * push a Removal record holding the row and the texts taken, and undoRemoval pops the last record
 * and inserts its texts back. Adding from the file dialog appends normalized paths and remembers
 * their folder in the settings.
 */
#include "JobListCommands.h"

#include "JobListModel.h"
#include "JobListView.h"
#include "PathHelpers.h"

#include <algorithm>

namespace pictavon {

void JobListCommands::removeSelectedRow() {
    if (pointer_.isBusy() || view_.jobs()->count() == 0) {
        return;
    }
    // selectedRow returns 0 when nothing is selected, so nothing is removed then.
    if (const int row = view_.selectedRow()) {
        removals_.append({row, {view_.jobs()->rowText(row)}});
        view_.jobs()->removeRowAt(row);
    }
}

void JobListCommands::undoRemoval() {
    if (pointer_.isBusy() || removals_.isEmpty()) {
        return;
    }
    const Removal removal = removals_.takeLast();
    view_.jobs()->insertRowsAt(removal.row, removal.paths);
    // The first row put back is selected; min keeps the selection inside the list when
    // insertRowsAt had to append.
    view_.selectRow(std::min(removal.row, view_.jobs()->count()));
}

void JobListCommands::clearList(GuardedProcedure& guard) {
    if (guard.test(100, [&] { return pointer_.isBusy(); })) {
        return;
    }
    guard(102, [&] {
        JobListModel& jobs = *view_.jobs();
        QStringList paths;
        for (int row = 1; row <= jobs.count(); ++row) {
            paths.append(jobs.rowText(row));
        }
        if (!paths.isEmpty()) {
            // A clear is recorded from row 1, so one undo brings the whole list back; an empty
            // list records nothing.
            removals_.append({1, paths});
        }
        jobs.clear();
    });
}

// Example: "/a/b/x.swf" and "/a/b/yy.swf" give 5 for "/a/b" and its NUL, 6 and 7 for the names,
// and 1 for the closing NUL: 19.
qsizetype JobListCommands::dialogResultLength(const QStringList& paths) {
    if (paths.size() == 1) {
        return paths.first().size() + 1;
    }
    QString folder = GetFolderPath(paths.first());
    if (folder.size() > 1) {
        folder.chop(1); // the dialog names the folder without its final separator
    }
    qsizetype length = folder.size() + 1;
    for (const QString& path : paths) {
        length += GetFileName(path).size() + 1;
    }
    return length + 1;
}

void JobListCommands::addFilesFromDialog(GuardedProcedure& guard) {
    QStringList chosen;
    guard(108, [&] {
        chosen = dialogs_.openFiles(
            QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files"),
            QStringLiteral("SWF Files (*.swf)"),
            settings_.read(SettingKeys::LastFileFolder, QString()));
    });
    if (guard.test(110, [&] { return chosen.isEmpty(); })) {
        return;
    }
    // Too long a selection adds nothing and leaves the remembered folder as it was.
    if (dialogResultLength(chosen) > kDialogResultLimit) {
        messages_.show(applicationTitle(),
                       QStringLiteral("You've selected too many files to add.\r\rPlease try "
                                      "adding via the \"Add All\" button."),
                       MessageIcon::None, MessageButtons::Ok);
        return;
    }
    // One path or many are appended the same way; the two branches run as different statements of
    // the guard.
    if (guard.test(114, [&] { return chosen.size() == 1; })) {
        guard(116, [&] { view_.jobs()->append(NormalizePath(chosen.first())); });
    } else {
        for (const QString& path : chosen) {
            guard(126, [&] { view_.jobs()->append(NormalizePath(path)); });
        }
    }
    // The dialog opens there next time, also after the program is started again.
    QString folder = GetFolderPath(NormalizePath(chosen.last()));
    // The final separator is dropped, except for a bare root, which keeps it.
    if (folder.size() > 1 && folder.endsWith(pathSeparator())) {
        folder.chop(1);
    }
    if (!folder.isEmpty()) {
        settings_.write(SettingKeys::LastFileFolder, folder);
    }
}

} // namespace pictavon
