#pragma once

#include "ToolCommand.h"

#include <QString>

namespace pictavon {

// Where the images of a run go, as the window's destination controls hold it.
struct Destination {
    bool toChosenFolder = true;  // "Save results to this folder:"
    bool besideOriginal = false; // "Save results in folder of original file"
    QString folder;              // the chosen folder's text
};

// The source file's name without its last extension ("clip.v2.swf" gives
// "clip.v2"); a name without any "." is the base name itself.
QString BaseName(const QString& sourcePath);

// The folder that receives one source file's images, ending in one separator:
// the source's own folder when only "beside the original" is selected, the
// chosen folder otherwise.
QString OutputFolder(const Destination& destination, const QString& sourcePath);

// Folder, base name, "_", id and ".jpg" or ".png".
QString outputName(const QString& outputFolder, const QString& baseName, const QString& id,
                   ImageKind kind);

} // namespace pictavon
