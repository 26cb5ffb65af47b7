/*
 * Walks folder trees breadth-first and turns their files into job rows. GetSubDirectories2016
 * lists each folder with listFolder and identifies every sub-folder by device and inode, so that
 * no folder is entered twice. It can also fill a DirectoryCache with each listed folder's file
 * names along the way. AddFilesOfFolders then goes through the extended folder list and reads each
 * folder's names from that cache, or from ListFiles when the folder is not in it. It filters and
 * sorts the names and appends them folder by folder. The cache must come from the scan that made
 * the list, since its keys are the list's entries with their final separator.
 */
#include "FolderScan.h"

#include "FileSearch.h"
#include "NaturalOrder.h"
#include "PathHelpers.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavon {

namespace {

const QString kProcedure = QStringLiteral("in Quillond2021/08/31.AddFolder.GetSubDirectories2016 ");

// Identifies a folder by the device that holds it and its inode, so two paths reaching one folder,
// through a link for instance, compare equal.
struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

// Combines the hashes of device and inode by exclusive or, so that FolderId can go into a QSet.
size_t qHash(const FolderId& id, size_t seed = 0) {
    return ::qHash(quint64(id.device), seed) ^ ::qHash(quint64(id.inode), seed);
}

enum class Listing { Listed, Unlistable };

struct SubFolder {
    QString name;
    FolderId id;
};

// The sub-folders of `folder`, in the order a file manager shows them, with
// their identities; the files go to `files` when asked for.
Listing listFolder(const QString& folder, QList<SubFolder>& subFolders,
                   QList<DirectoryCache::File>* files, const NaturalOrder& order) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return Listing::Unlistable;
    }
    // fstat gives the device of the folder being listed; each DT_DIR entry is paired with that
    // device, because readdir reports only the entry's inode.
    const int fd = ::dirfd(dir);
    struct stat self {};
    ::fstat(fd, &self);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        if (entry->d_type == DT_DIR) {
            subFolders.append({QFile::decodeName(name), {self.st_dev, entry->d_ino}});
            continue;
        }
        // Links, and entries whose type the file system does not report, are stat'ed through the
        // link. One that ends at a folder counts as a sub-folder, with the identity of the folder
        // it reaches.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
                subFolders.append({QFile::decodeName(name), {st.st_dev, st.st_ino}});
                continue;
            }
        }
        // Everything else, a link to a file included, is recorded as a file. Only DT_REG entries
        // are marked regular, so AddFilesOfFolders checks the rest again on disk.
        if (files) {
            files->append({QFile::decodeName(name), entry->d_type == DT_REG});
        }
    }
    ::closedir(dir);
    // Only sub-folders are sorted here; file names are sorted when AddFilesOfFolders picks them.
    std::sort(subFolders.begin(), subFolders.end(),
              [&](const SubFolder& a, const SubFolder& b) { return order(a.name, b.name); });
    return Listing::Listed;
}

// Fails for paths that do not exist or are not folders; stat follows links, so a linked folder
// gets its target's identity.
bool folderId(const QString& folder, FolderId& id) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    id = {st.st_dev, st.st_ino};
    return true;
}

} // namespace

// Example: a name holding a tab (code 9) or ending in "?" is unsafe; "Émile" is not.
bool HasUnsafeCharacters(const QString& name) {
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code < 32 || (code >= 127 && code <= 159) || code == u'?') {
            return true;
        }
    }
    return false;
}

void GetSubDirectories2016::operator()(FolderList& folders, bool recurse,
                                       DirectoryCache* cache) const {
    GuardedProcedure guard(reporter_, kProcedure, ReportForm::Long);
    const QChar sep = pathSeparator();
    // Seeding the set with the given folders keeps a link inside their trees that points back to
    // one of them from adding it again.
    QSet<FolderId> visited;
    const NaturalOrder order;
    for (const QString& folder : folders) {
        FolderId id{};
        if (folderId(folder, id)) {
            visited.insert(id);
        }
    }

    // One level at a time: the folders of `level` are walked, their sub-folders
    // become the next level. Folders that cannot be listed leave the list.
    FolderList level = folders;
    // True only while the given folders themselves are walked. They are rewritten in place, while
    // deeper levels go to collected.
    bool givenLevel = true;
    FolderList collected;
    // The walk below the given folders is one statement: a failure inside it
    // is reported and ends it with what it found.
    bool stoppedEarly = false;
    guard(150, [&] {
        while (!level.isEmpty()) {
            FolderList next;
            FolderList kept;
            for (const QString& folder : level) {
                if (givenLevel && !IsFolder(folder)) {
                    kept.append(folder); // a given entry that is no folder stays, unwalked
                    continue;
                }
                if (stopped()) {
                    stoppedEarly = true;
                    return;
                }
                QList<SubFolder> subFolders;
                // Taking the map entry creates it before the listing, so the files land straight
                // in the cache; an unlistable folder's entry is removed again.
                QList<DirectoryCache::File>* files = cache ? &cache->filesOf[folder] : nullptr;
                if (listFolder(folder, subFolders, files, order) == Listing::Unlistable) {
                    if (cache) {
                        cache->filesOf.remove(folder);
                    }
                    // Only these errors drop the folder; after any other failure it is kept, with
                    // no sub-folders.
                    if (errno == EACCES || errno == ENOENT || errno == ENOTDIR || errno == EPERM) {
                        continue; // dropped from the list, with everything below it
                    }
                }
                kept.append(folder);
                for (const SubFolder& sub : subFolders) {
                    if (stopped()) {
                        stoppedEarly = true;
                        return;
                    }
                    if (HasUnsafeCharacters(sub.name) || visited.contains(sub.id)) {
                        continue; // an unsafe name, or a folder reached before
                    }
                    visited.insert(sub.id);
                    // Each new entry is its parent's entry plus the name and a separator: "/pics/"
                    // and "2019" give "/pics/2019/".
                    next.append(folder + sub.name + sep);
                }
            }
            // After the first level the given list is replaced by the entries kept, so dropped
            // given folders are gone even if the walk later stops early.
            if (givenLevel) {
                folders = kept;
                givenLevel = false;
                if (!recurse) {
                    collected = next; // one level only; its folders are not walked
                    break;
                }
            } else {
                // A deeper level adds its folders only after they have been listed, so unlistable
                // ones never reach the list.
                collected.append(kept);
            }
            level = next;
        }
    });
    // A stopped scan leaves out everything collected below the given folders.
    if (stoppedEarly) {
        return;
    }
    guard(156, [&] { folders.append(collected); });
}

void AddFilesOfFolders(const FolderList& folders, const QString& pattern, JobList& jobs,
                       const DirectoryCache* cache) {
    const QChar sep = pathSeparator();
    for (const QString& entry : folders) {
        // Entries end in the separator: "/pics/" becomes "/pics", and the separator is put back
        // between folder and name.
        const QString folder = entry.left(entry.size() - 1);
        QStringList names;
        const QList<DirectoryCache::File>* seen = nullptr;
        if (cache) {
            const auto found = cache->filesOf.constFind(entry);
            seen = found != cache->filesOf.cend() ? &found.value() : nullptr;
        }
        // Cached names are filtered by pattern. Entries not known to be regular files are checked
        // on disk, and the names are sorted here because the listing left them unsorted.
        if (seen) {
            for (const DirectoryCache::File& file : *seen) {
                if (matchesWildcard(file.name, pattern) &&
                    (file.regular || IsExistingFile(folder + sep + file.name))) {
                    names.append(file.name);
                }
            }
            sortNaturally(names);
        } else {
            names = ListFiles(folder, pattern);
        }
        QStringList found;
        for (const QString& name : names) {
            // Names beginning with "~" are never added.
            if (name.startsWith(QLatin1Char('~'))) {
                continue;
            }
            const QString path = folder + sep + name;
            // An ordinary hidden file is left out; a hidden one that may not be
            // written to counts as read-only and stays.
            if (name.startsWith(QLatin1Char('.')) &&
                ::access(QFile::encodeName(path).constData(), W_OK) == 0) {
                continue;
            }
            found.append(NormalizePath(path));
        }
        // One appendRows call per folder, even when found is empty.
        jobs.appendRows(found);
    }
}

} // namespace pictavon
