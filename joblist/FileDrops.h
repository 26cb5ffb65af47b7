#pragma once

#include "BackgroundScan.h"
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

// Appends what was dropped, in the order given: a file as it is, a folder as
// every file of its tree, once `scan` has walked it. Then calls `done` with the
// folders whose trees gave no file, in the order given. What is asked of `scan`
// later comes after all of it.
void addDroppedPaths(const QStringList& paths, JobList& jobs, BackgroundScan& scan,
                     std::function<void(QStringList emptyFolders)> done);

// Said of dropped (or named) folders that gave no file; empty for none.
QString emptyFoldersText(const QStringList& folders);

} // namespace pictavon
