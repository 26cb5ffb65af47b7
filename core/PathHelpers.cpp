/*
 * Path-text helpers around one separator character, plus IsFolder and PathExists, which query the
 * file system through QFileInfo.
 */
#include "PathHelpers.h"

#include <QDir>
#include <QFileInfo>

namespace pictavon {

QChar pathSeparator() {
    return QDir::separator();
}

QString GetFileName(const QString& path, QChar separator) {
    // With no separator lastIndexOf gives -1 and mid(0) the whole text; "a/b.swf" gives "b.swf",
    // "dir/" gives the empty text.
    const qsizetype last = path.lastIndexOf(separator);
    return path.mid(last + 1);
}

QString GetFolderPath(const QString& path, QChar separator) {
    const qsizetype last = path.lastIndexOf(separator);
    // "a/b.swf" gives "a/", keeping the separator.
    return last < 0 ? QString() : path.left(last + 1);
}

bool IsFolder(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    return QFileInfo(path).isDir();
}

QString expandHomeFolder(const QString& path) {
    if (path == QStringLiteral("~")) {
        return QDir::homePath();
    }
    // "~/x" becomes the home path plus "/x"; "~user" falls through unchanged.
    if (path.startsWith(QLatin1Char('~')) && path.size() > 1 && path[1] == pathSeparator()) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

bool PathExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

namespace {

QString collapseDoubledSeparators(QString text, QChar separator) {
    const QString doubled(2, separator);
    // QString::replace works left to right without overlap, so three separators in a row become
    // two and four become two.
    return text.replace(doubled, QString(separator));
}

} // namespace

QString NormalizePath(const QString& path, QChar separator) {
    if (separator == QLatin1Char('/')) {
        // No network prefix here: every run of separators becomes one.
        QString result;
        result.reserve(path.size());
        for (const QChar c : path) {
            // A separator is appended only when the result does not already end with one, so
            // "//a///b" becomes "/a/b".
            if (c != separator || !result.endsWith(separator)) {
                result.append(c);
            }
        }
        return result;
    }
    if (path.isEmpty() || path.front() != separator) {
        return collapseDoubledSeparators(path, separator);
    }
    // k skips every leading separator, then exactly two are put back: one or five leading
    // backslashes both give the two-backslash prefix.
    qsizetype k = 1;
    while (k < path.size() && path.at(k) == separator) {
        ++k;
    }
    return QString(2, separator) + collapseDoubledSeparators(path.mid(k), separator);
}

} // namespace pictavon
