/*
 * Derives where a source's images go: the source's base name, its output folder from the
 * destination settings, and each image's file name from folder, base name, id and kind.
 */
#include "OutputNaming.h"

#include "PathHelpers.h"

namespace pictavon {

QString BaseName(const QString& sourcePath) {
    const QString name = GetFileName(sourcePath);
    // Only the last dot splits the name, so ".hidden" gives an empty base name.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString OutputFolder(const Destination& destination, const QString& sourcePath) {
    // The source's own folder is used only when besideOriginal is on and toChosenFolder is off;
    // with both on, the chosen folder wins.
    QString folder = destination.besideOriginal && !destination.toChosenFolder
                         ? GetFolderPath(sourcePath)
                         : destination.folder;
    // The separator is added so that outputName can append the base name directly.
    if (!folder.endsWith(pathSeparator())) {
        folder += pathSeparator();
    }
    return NormalizePath(folder);
}

QString outputName(const QString& outputFolder, const QString& baseName, const QString& id,
                   ImageKind kind) {
    // Any kind other than Jpeg gets ".png".
    const QLatin1StringView extension(kind == ImageKind::Jpeg ? ".jpg" : ".png");
    return outputFolder + baseName + QLatin1Char('_') + id + extension;
}

} // namespace pictavon
