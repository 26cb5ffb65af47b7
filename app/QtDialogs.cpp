/*
 * Implements the window's dialogs with Qt, each modal to the owner widget. A start folder that is
 * not an existing folder is replaced by an empty one, which leaves the starting place to the
 * dialog.
 */
#include "QtDialogs.h"

#include "FileOpenDialog.h"

#include "Messages.h"
#include "PathHelpers.h"

#include <QFileDialog>
#include <QInputDialog>

namespace pictavon {

QStringList QtDialogs::openFiles(const QString& title, const QString& filter,
                                 const QString& startFolder) {
    FileOpenDialog dialog(owner_, title, filter, IsFolder(startFolder) ? startFolder : QString());
    dialog.exec();
    return dialog.chosenFiles();
}

QString QtDialogs::chooseFolder(const QString& title, const QString& startFolder) {
    const QString start = IsFolder(startFolder) ? startFolder : QString();
    return QFileDialog::getExistingDirectory(owner_, title, start, QFileDialog::ShowDirsOnly);
}

QString QtDialogs::askText(const QString& title, const QString& prompt,
                           const QString& initialText) {
    bool ok = false;
    const QString text = QInputDialog::getText(owner_, title, displayLines(prompt),
                                               QLineEdit::Normal, initialText, &ok);
    // Cancel gives an empty string, the same result as confirming an empty box.
    return ok ? text : QString();
}

} // namespace pictavon
