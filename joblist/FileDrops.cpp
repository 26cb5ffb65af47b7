/*
 * Turns drag-and-drop data into job rows. droppedPaths keeps the local files of a drop.
 * addDroppedPaths queues one step per path on the BackgroundScan: a plain append for a file, or a
 * scan whose result goes through AddFilesOfFolders for a folder. A final step then reports the
 * folders that gave nothing.
 */
#include "FileDrops.h"

#include "PathHelpers.h"

#include <QMimeData>
#include <memory>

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

void addDroppedPaths(const QStringList& paths, JobList& jobs, BackgroundScan& scan,
                     std::function<void(QStringList emptyFolders)> done) {
    // Shared by the queued steps, which run after this function returns; jobs is captured by
    // reference, so it must outlive them.
    auto empty = std::make_shared<QStringList>();
    for (const QString& path : paths) {
        if (!IsFolder(path)) {
            // Queued rather than appended now, so a file dropped after a folder still lands after
            // that folder's files.
            scan.then([&jobs, path] { jobs.append(path); }); // exactly as dropped
            continue;
        }
        scan.scan({path + pathSeparator()},
                  [&jobs, empty, path](FolderList folders, DirectoryCache seen) {
                      // A folder whose tree added no row counts as empty.
                      const int before = jobs.count();
                      AddFilesOfFolders(folders, QStringLiteral("*.*"), jobs, &seen);
                      if (jobs.count() == before) {
                          empty->append(path);
                      }
                  });
    }
    scan.then([empty, done = std::move(done)] { done(*empty); });
}

QString emptyFoldersText(const QStringList& folders) {
    if (folders.isEmpty()) {
        return {};
    }
    // Lines are joined with CR LF.
    return QStringLiteral("No files were found in these folders or the folders below them:") +
           QStringLiteral("\r\n") + folders.join(QStringLiteral("\r\n"));
}

} // namespace pictavon
