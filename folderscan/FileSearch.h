#pragma once

#include <QString>
#include <QStringList>

namespace pictavon {

// True when `name` matches `pattern`: "*" any run of characters, "?" any one,
// letters without regard to case. A pattern ending in ".*" also matches names
// without any extension, so "*.*" matches every name.
bool matchesWildcard(const QString& name, const QString& pattern);

// True for an existing regular file that can be opened (for its attributes);
// false for folders, missing paths and anything else. Never fails.
bool IsExistingFile(const QString& path);

// Names of the files in `folder` (with or without a final separator) that match
// `pattern` and can be opened, hidden ones included, folders excluded, in the
// order a file manager shows them (see naturalLess).
QStringList ListFiles(const QString& folder, const QString& pattern);

} // namespace pictavon
