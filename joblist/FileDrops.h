#pragma once

#include "FolderScan.h"
#include "JobList.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QMimeData;

namespace pictavon {

// The paths of the files and folders dragged from a file manager, in the order
// the drag source gives them; empty when the data holds no local files.
QStringList droppedPaths(const QMimeData* data);

// Appends what was dropped: a file as it is, a folder as every file of its tree.
// Returns the folders whose trees gave no file, in the order given.
QStringList addDroppedPaths(const QStringList& paths, JobList& jobs,
                            const GetSubDirectories2016& scan);

// Said of dropped (or named) folders that gave no file; empty for none.
QString emptyFoldersText(const QStringList& folders);

} // namespace pictavon
