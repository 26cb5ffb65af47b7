/*
 * Wraps the folder picker so callers get native separators and no trailing separator.
 */
#include "Dialogs.h"

#include "PathHelpers.h"

#include <QDir>

namespace pictavon {

QString BrowseForFolder(Dialogs& dialogs, const QString& title, const QString& startFolder) {
    QString folder = QDir::toNativeSeparators(dialogs.chooseFolder(title, startFolder));
    // Size above 1 keeps a lone root separator intact.
    while (folder.size() > 1 && folder.endsWith(pathSeparator())) {
        folder.chop(1);
    }
    return folder;
}

} // namespace pictavon
