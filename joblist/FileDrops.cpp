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

void addDroppedPaths(const QStringList& paths, JobList& jobs, const GetSubDirectories2016& scan) {
    for (const QString& path : paths) {
        if (!IsFolder(path)) {
            jobs.append(path); // exactly as dropped
            continue;
        }
        FolderList folders{path + pathSeparator()};
        DirectoryCache seen;
        scan(folders, true, &seen);
        AddFilesOfFolders(folders, QStringLiteral("*.*"), jobs, &seen);
    }
}

} // namespace pictavon
