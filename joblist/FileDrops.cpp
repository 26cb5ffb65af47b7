#include "FileDrops.h"

#include "PathHelpers.h"

#include <QMimeData>

namespace pictavon {

QStringList droppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

} // namespace pictavon

namespace pictavon {

QStringList addDroppedPaths(const QStringList& paths, JobList& jobs,
                            const GetSubDirectories2016& scan) {
    QStringList empty;
    for (const QString& path : paths) {
        if (!IsFolder(path)) {
            jobs.append(path); // exactly as dropped
            continue;
        }
        FolderList folders{path + pathSeparator()};
        DirectoryCache seen;
        scan(folders, true, &seen);
        const int before = jobs.count();
        AddFilesOfFolders(folders, QStringLiteral("*.*"), jobs, &seen);
        if (jobs.count() == before) {
            empty.append(path);
        }
    }
    return empty;
}

QString emptyFoldersText(const QStringList& folders) {
    if (folders.isEmpty()) {
        return {};
    }
    return QStringLiteral("No files were found in these folders or the folders below them:") +
           QStringLiteral("\r\n") + folders.join(QStringLiteral("\r\n"));
}

} // namespace pictavon
