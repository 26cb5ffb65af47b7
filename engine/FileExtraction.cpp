#include "FileExtraction.h"

#include "ImageListing.h"

#include <cmath>

namespace pictavon {

bool FileExtraction::run(const QString& sourcePath, const Destination& destination) const {
    const QString baseName = BaseName(sourcePath);
    const QString outputFolder = OutputFolder(destination, sourcePath);
    const QString listing = GetCommandOutput(ListingCommand(tool, sourcePath), true, false, true);
    const ImageListing images = readImageListing(listing);
    for (const ListedImage& image : images.images) {
        const ToolCommand command =
            ExtractionCommand(tool, image.kind, image.id, sourcePath,
                              OutputName(outputFolder, baseName, image.id, image.kind));
        const QString caption = progressBar ? progressBar->text() : QString();
        const int value = progressBar ? int(std::nearbyint(progressBar->value())) : 0;
        ShellAndWait(command, 0, progressBar, caption, value, std::max(1, rowCount), pacing);
    }
    return images.yieldedImages;
}

} // namespace pictavon
