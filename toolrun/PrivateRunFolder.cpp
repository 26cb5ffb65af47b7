#include "PrivateRunFolder.h"

#include "ToolCall.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavon {

namespace {

const QString kPrefix = QStringLiteral("pictavon-run-");

bool processIsGone(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// The folder `name` in the folder open as `parent`, opened to be emptied: never
// through a link, and made writable and searchable for its owner first when it
// is not (that changes the folder itself, nothing it holds or points to).
// Returns its descriptor, or -1.
int openToEmpty(int parent, const char* name) {
    const int at = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(at, &info) == 0 && (info.st_mode & 0700) != 0700) {
        // The descriptor's own entry in /proc is the folder, not a link to follow.
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", at);
        ::chmod(self, (info.st_mode & 07777) | 0700);
    }
    const int folder = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    return folder;
}

// Removes the folder `name` in the folder open as `parent` and everything in
// it, relative to descriptors: a link inside is removed, never followed, and
// nothing outside the folder is changed. False when something stays.
bool removeTree(int parent, const char* name) {
    const int folder = openToEmpty(parent, name);
    if (folder < 0) {
        return false;
    }
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return false;
    }
    bool emptied = true;
    while (const dirent* entry = ::readdir(listing)) {
        const char* inner = entry->d_name;
        if (std::strcmp(inner, ".") == 0 || std::strcmp(inner, "..") == 0) {
            continue;
        }
        struct stat info {};
        if (::fstatat(folder, inner, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = false;
        } else if (S_ISDIR(info.st_mode)) {
            emptied = removeTree(folder, inner) && emptied;
        } else if (::unlinkat(folder, inner, 0) != 0) {
            emptied = false;
        }
    }
    ::closedir(listing);
    return emptied && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// Removes the folder at `path` as removeTree does.
bool removeTree(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    const int slash = encoded.lastIndexOf('/');
    const QByteArray parentPath = slash < 0 ? "." : (slash == 0 ? "/" : encoded.left(slash));
    const int parent = ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        return false;
    }
    const bool removed = removeTree(parent, encoded.mid(slash + 1).constData());
    ::close(parent);
    return removed;
}

} // namespace

QString PrivateRunFolder::environmentName() {
    return QStringLiteral(SWFEXTRACT_RUN_DIR_VARIABLE);
}

QString PrivateRunFolder::defaultBase() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime;
    }
    return QDir::tempPath();
}

int PrivateRunFolder::removeStale(const QString& base) {
    static const QRegularExpression ours(QStringLiteral("^pictavon-run-(\\d+)-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QStringList names = QDir(base).entryList({kPrefix + QLatin1Char('*')},
                                                   QDir::Dirs | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = ours.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        const QString path = base + QLatin1Char('/') + name;
        struct stat info {};
        // Only a real folder of this user; never through a link.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid()) {
            continue;
        }
        if (processIsGone(match.captured(1).toLongLong()) && removeTree(path)) {
            ++removed;
        }
    }
    return removed;
}

bool PrivateRunFolder::create(const QString& base) {
    remove();
    QByteArray pattern = QFile::encodeName(base + QLatin1Char('/') + kPrefix +
                                           QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    // mkdtemp makes the folder with mode 0700 under a name nobody else holds.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    path_ = QFile::decodeName(pattern);
    return true;
}

void PrivateRunFolder::remove() {
    if (path_.isEmpty()) {
        return;
    }
    removeTree(path_);
    path_.clear();
}

} // namespace pictavon
