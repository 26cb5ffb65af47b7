#include "FolderScan.h"

#include "FileSearch.h"
#include "PathHelpers.h"

#include <QFile>
#include <QSet>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavon {

namespace {

const QString kProcedure = QStringLiteral("in Quillond2021/08/31.AddFolder.GetSubDirectories2016 ");

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

size_t qHash(const FolderId& id, size_t seed = 0) {
    return ::qHash(quint64(id.device), seed) ^ ::qHash(quint64(id.inode), seed);
}

enum class Listing { Listed, Unlistable };

// The sub-folder names of `folder`, in the order the file system lists them.
Listing listSubFolders(const QString& folder, QStringList& names) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return Listing::Unlistable;
    }
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder) {
            names.append(QFile::decodeName(name));
        }
    }
    ::closedir(dir);
    return Listing::Listed;
}

bool folderId(const QString& folder, FolderId& id) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    id = {st.st_dev, st.st_ino};
    return true;
}

} // namespace

bool HasUnsafeCharacters(const QString& name) {
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code < 32 || (code >= 127 && code <= 159) || code == u'?') {
            return true;
        }
    }
    return false;
}

void GetSubDirectories2016::operator()(FolderList& folders, bool recurse) const {
    GuardedProcedure guard(reporter_, kProcedure, ReportForm::Long);
    const QChar sep = pathSeparator();
    QSet<FolderId> visited;
    for (const QString& folder : folders) {
        FolderId id{};
        if (folderId(folder, id)) {
            visited.insert(id);
        }
    }

    // One level at a time: the folders of `level` are walked, their sub-folders
    // become the next level. Folders that cannot be listed leave the list.
    FolderList level = folders;
    FolderList* owner = &folders;
    FolderList collected;
    while (!level.isEmpty()) {
        FolderList next;
        FolderList kept;
        for (const QString& folder : level) {
            if (!IsFolder(folder)) {
                if (owner == &folders) {
                    kept.append(folder); // a given entry stays; a vanished sub-folder goes
                }
                continue;
            }
            guard(114, [&] { pumpEvents_(); });
            QStringList names;
            if (listSubFolders(folder, names) == Listing::Unlistable &&
                (errno == EACCES || errno == ENOENT || errno == ENOTDIR || errno == EPERM)) {
                continue; // dropped from the list, with everything below it
            }
            kept.append(folder);
            for (const QString& name : names) {
                guard(120, [&] { pumpEvents_(); });
                if (HasUnsafeCharacters(name)) {
                    continue;
                }
                const QString sub = folder + name + sep;
                FolderId id{};
                if (!folderId(sub, id) || visited.contains(id)) {
                    continue; // gone meanwhile, or a folder reached before
                }
                visited.insert(id);
                next.append(sub);
            }
        }
        if (owner == &folders) {
            folders = kept;
            owner = &collected;
        } else {
            collected.append(kept);
        }
        if (!recurse && owner == &collected && !next.isEmpty()) {
            collected.append(next); // one level only; its folders are not walked
            break;
        }
        level = next;
    }
    for (const QString& folder : collected) {
        guard(156, [&] { pumpEvents_(); });
        folders.append(folder);
    }
}

void AddFilesOfFolders(const FolderList& folders, const QString& pattern, JobList& jobs) {
    const QChar sep = pathSeparator();
    for (const QString& entry : folders) {
        const QString folder = entry.left(entry.size() - 1);
        for (const QString& name : ListFiles(folder, pattern)) {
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
            jobs.append(NormalizePath(path));
        }
    }
}

} // namespace pictavon
