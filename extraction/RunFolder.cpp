/*
 * Manages a private folder for each run. Its name is the prefix, the process id and six random
 * characters, placed under the runtime folder or the temporary folder. create drops any folder
 * held before, and remove deletes the folder recursively and forgets its path. removeStale deletes
 * folders left by processes that no longer exist, judged by the id in the name.
 */
#include "RunFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavon {

namespace {

const QString kPrefix = QStringLiteral("pictavon-run-");

bool processIsGone(qint64 pid) {
    // Signal 0 only probes. ESRCH means no such process; any other error leaves the folder in
    // place, as still in use.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

QString RunFolder::defaultBase() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it is set and names an existing folder.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime;
    }
    return QDir::tempPath();
}

int RunFolder::removeStale(const QString& base) {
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
        // Example: a folder named with process id 4312 is removed only when that process is gone.
        // A failed removal is not counted.
        if (processIsGone(match.captured(1).toLongLong()) && QDir(path).removeRecursively()) {
            ++removed;
        }
    }
    return removed;
}

bool RunFolder::create(const QString& base) {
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

void RunFolder::remove() {
    if (path_.isEmpty()) {
        return;
    }
    QDir(path_).removeRecursively();
    // Once cleared, a second remove does nothing.
    path_.clear();
}

} // namespace pictavon
