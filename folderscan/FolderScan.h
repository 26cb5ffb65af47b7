#pragma once

#include "GuardedProcedure.h"
#include "JobList.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace pictavon {

// A folder list: folder paths, each ending in the separator, in scan order.
using FolderList = QStringList;

// What a scan saw of the files in each folder it listed, so that the files can
// be added without reading every folder a second time.
struct DirectoryCache {
    struct File {
        QString name;
        bool regular; // the listing says it is a regular file
    };
    QHash<QString, QList<File>> filesOf; // by folder entry (with its final separator)
};

// True when a folder name holds a character that is never taken: a control
// character (below 32, or 127 to 159) or "?".
bool HasUnsafeCharacters(const QString& name);

// Extends `folders`, in place, with every sub-folder below them, breadth-first:
// first the folders given, then all their sub-folders, then the next level, each
// parent's sub-folders in the order the file system lists them. Folders whose
// names are unsafe are left out with their trees; folders that cannot be listed
// (permission denied, gone) are removed. Every real folder is visited once, so
// a link that leads back up the tree adds nothing twice. `stopRequested` is
// asked once per folder opened and per sub-folder found; when it answers true
// the scan ends where it stands and the list is only partly extended, for the
// caller to drop. It never touches the window, so it may run on any thread (the
// window runs it on a thread of its own: see BackgroundScan).
class GetSubDirectories2016 {
public:
    explicit GetSubDirectories2016(ErrorReporter& reporter,
                                   std::function<bool()> stopRequested = {})
        : reporter_(reporter), stopRequested_(std::move(stopRequested)) {}
    void operator()(FolderList& folders, bool recurse, DirectoryCache* cache = nullptr) const;

private:
    bool stopped() const { return stopRequested_ && stopRequested_(); }

    ErrorReporter& reporter_;
    std::function<bool()> stopRequested_;
};

// Appends to `jobs` every file of every folder of the list that matches
// `pattern`, folder by folder, each folder's files in the order a file manager
// shows them (see naturalLess): not names beginning with "~", not ordinary hidden files (a hidden
// file that may not be written to is kept), only files that can be opened. Each
// path goes through NormalizePath. With the cache of the scan that made the
// list, folders are not read again.
void AddFilesOfFolders(const FolderList& folders, const QString& pattern, JobList& jobs,
                       const DirectoryCache* cache = nullptr);

} // namespace pictavon
