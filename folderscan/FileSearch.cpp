/*
 * Lists the files of one folder whose names match a wildcard pattern, compared case-insensitively,
 * in natural order. matchFrom does the matching. matchesWildcard adds the all-files patterns and
 * lets "X.*" match a name that has no dot. IsExistingFile decides the entries whose type the
 * listing does not give.
 */
#include "FileSearch.h"

#include "NaturalOrder.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictavon {

namespace {

bool matchFrom(QStringView name, QStringView pattern) {
    // Iterative wildcard matching with one backtrack point for the last "*".
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starAt = -1;
    qsizetype resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') ||
                                   (pattern[p] != QLatin1Char('*') &&
                                    pattern[p].toCaseFolded() == name[n].toCaseFolded()))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            // Records the star and the name position it started from; a later mismatch makes the
            // star take one more character. For "abc" against "a*c", 'b' fails against 'c', so n
            // moves to 2 and then 'c' matches.
            starAt = p++;
            resumeAt = n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name.
    while (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

bool matchesWildcard(const QString& name, const QString& pattern) {
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) {
        return true;
    }
    if (matchFrom(name, pattern)) {
        return true;
    }
    // A dotless name is retried with a dot appended, so "readme" matches "read*.*" as "readme.".
    return pattern.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.')) &&
           matchFrom(QString(name + QLatin1Char('.')), pattern);
}

bool IsExistingFile(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    // Opened for its attributes only, as a file is that nobody may read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // open follows symbolic links, so a link to a regular file counts as a file.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

QStringList ListFiles(const QString& folder, const QString& pattern) {
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(base).constData());
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        // A symbolic link to a folder reports DT_LNK rather than DT_DIR, so it reaches
        // IsExistingFile, which rejects it.
        if (entry->d_type == DT_DIR) {
            continue;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..") ||
            !matchesWildcard(name, pattern)) {
            continue;
        }
        // The listing says which entries are regular files; others are looked at.
        if (entry->d_type == DT_REG || IsExistingFile(base + name)) {
            names.append(name);
        }
    }
    ::closedir(dir);
    // readdir returns entries in no set order, so the names are sorted once they have all been
    // collected.
    sortNaturally(names);
    return names;
}

} // namespace pictavon
