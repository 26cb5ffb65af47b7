#pragma once

#include <QChar>
#include <QString>

// Small path-text helpers shared by everything that handles file paths.
// They work on text only (except IsFolder) and treat `separator` as the one
// path separator; any other character, the other slash included, is ordinary.
namespace pictavon {

// The platform's own path separator.
QChar pathSeparator();

// Text after the last separator; the whole text when there is none.
QString GetFileName(const QString& path, QChar separator = pathSeparator());

// Text up to and including the last separator; empty when there is none.
QString GetFolderPath(const QString& path, QChar separator = pathSeparator());

// True when the path names an existing folder; false for anything else,
// the empty text and unreadable paths included. Never reports an error.
bool IsFolder(const QString& path);

// Collapses doubled separators. With "/" every run of separators becomes one,
// a leading one included. With any other separator (the backslash of network
// paths) doubled separators collapse in one left-to-right pass, and a path
// that starts with a separator comes back with exactly two leading ones (the
// network-path prefix).
QString NormalizePath(const QString& path, QChar separator = pathSeparator());

// A path typed as file dialogs and shells take it: a leading "~" alone or
// followed by the separator stands for the user's home folder; anything
// else ("~name", "a/~") comes back as it is.
QString expandHomeFolder(const QString& path);

// True when a file or folder of that name exists. Never reports an error.
bool PathExists(const QString& path);

} // namespace pictavon
