#pragma once

#include <QString>

namespace pictavon {

// Why files cannot be written into `folder` (an existing folder): empty when a
// file can be made there, else the system's reason ("Permission denied", "No
// space left on device", "Read-only file system"). Tries it: a small file is
// made, written and removed again; a file system with no block left for the
// user counts as full.
QString folderWriteProblem(const QString& folder);

} // namespace pictavon
