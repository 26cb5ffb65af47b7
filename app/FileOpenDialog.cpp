#include "FileOpenDialog.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>

namespace pictavon {

FileOpenDialog::FileOpenDialog(QWidget* parent, const QString& title, const QString& filter,
                               const QString& folder)
    : QFileDialog(parent, title, folder, filter) {
    setFileMode(QFileDialog::ExistingFiles);
}

QStringList FileOpenDialog::chosenFiles() const {
    if (result() != QDialog::Accepted) {
        return {};
    }
    return fromSelection_ ? chosen_ : selectedFiles();
}

void FileOpenDialog::accept() {
    const QStringList selection = selectionAsShown();
    if (selection.isEmpty()) {
        fromSelection_ = false;
        QFileDialog::accept();
        return;
    }
    chosen_ = selection;
    fromSelection_ = true;
    QDialog::accept();
}

QStringList FileOpenDialog::selectionAsShown() const {
    // The list and the detail view share one selection.
    const auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    const auto* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!view || !nameBox || !view->selectionModel()) {
        return {}; // the platform's own dialog: it returns what it shows
    }
    QStringList paths;
    QStringList shown;
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
        if (index.parent() != view->rootIndex()) {
            continue; // the folder itself, which a misread name box selects
        }
        const QString path = index.data(QFileSystemModel::FilePathRole).toString();
        if (QFileInfo(path).isDir()) {
            return {}; // a folder to open: the dialog's own business
        }
        paths.append(path);
        shown.append(QLatin1Char('"') + index.data().toString() + QLatin1Char('"'));
    }
    if (paths.size() < 2 || nameBox->text() != shown.join(QLatin1Char(' '))) {
        return {};
    }
    return paths;
}

} // namespace pictavon
