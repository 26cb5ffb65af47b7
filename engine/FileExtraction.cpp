/*
 * Runs one SWF file through the tool without an event loop. run works out the file's base name and
 * output folder, parses the listing that list takes from the tool's standard output, and then
 * hands each listed image to extract in listing order. The progress bar is optional. When it is
 * present, its current text and rounded value go to every ShellAndWait call.
 */
#include "FileExtraction.h"

#include <cmath>

namespace pictavon {

QString FileExtraction::list(const QString& sourcePath) const {
    return GetCommandOutput(ListingCommand(tool, sourcePath), true, false, true);
}

void FileExtraction::extract(const ListedImage& image, const QString& sourcePath,
                             const QString& outputFolder, const QString& baseName) const {
    const ToolCommand command =
        ExtractionCommand(tool, image.kind, image.id, sourcePath,
                          OutputName(outputFolder, baseName, image.id, image.kind));
    // The bar as it stands now: its text, and its value as a whole number.
    const QString caption = progressBar ? progressBar->text() : QString();
    const int value = progressBar ? int(std::nearbyint(progressBar->value())) : 0;
    // rowCount is clamped to at least 1 before it reaches the wait, so a count of 0 is passed on
    // as 1.
    ShellAndWait(command, 0, progressBar, caption, value, std::max(1, rowCount), pacing);
}

bool FileExtraction::run(const QString& sourcePath, const Destination& destination) const {
    const QString baseName = BaseName(sourcePath);
    const QString outputFolder = OutputFolder(destination, sourcePath);
    const ImageListing listing = readImageListing(list(sourcePath));
    for (const ListedImage& image : listing.images) {
        extract(image, sourcePath, outputFolder, baseName);
    }
    return listing.yieldedImages;
}

} // namespace pictavon
