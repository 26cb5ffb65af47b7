#pragma once

#include <QString>

namespace pictavon {

// Why files cannot be written into `folder` (an existing folder): empty when a
// file can be made there, else the system's reason ("Permission denied", "No
// space left on device", "Read-only file system"). Tries it: a small file is
// made, written and removed again; a file system with no block left for the
// user counts as full.
QString folderWriteProblem(const QString& folder);

// What stands at the path of the folder chosen for a run's images.
enum class ChosenFolder {
    Folder,     // a folder (or a link to one)
    Empty,      // no folder named: the text is empty or blank
    NotAFolder, // a file, or anything else but a folder
    Missing,    // nothing (a link to nothing included)
};
ChosenFolder chosenFolderState(const QString& folder);

// What a run says, before anything starts, of a chosen folder it cannot use.
QString noFolderChosenText();
QString notAFolderText(const QString& folder);
QString missingFolderText(const QString& folder);

} // namespace pictavon
