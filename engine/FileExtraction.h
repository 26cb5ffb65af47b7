#pragma once

#include "ImageListing.h"
#include "OutputNaming.h"
#include "ProgressDisplay.h"
#include "ToolRunners.h"

#include <QString>

namespace pictavon {

// One SWF file through the tool: the listing, then every listed image in order,
// each to its end before the next, with the progress bar kept alive.
struct FileExtraction {
    QString tool;                 // the SWF image tool to run
    ProgressDisplay* progressBar; // may be null
    int rowCount = 1;             // files in the batch, for the bar's pacing
    WaitPacing pacing;

    // What the tool lists for the file (its standard output).
    QString list(const QString& sourcePath) const;
    // Writes one listed image under its output name.
    void extract(const ListedImage& image, const QString& sourcePath, const QString& outputFolder,
                 const QString& baseName) const;

    // Both for one file. Returns whether the file yielded images.
    bool run(const QString& sourcePath, const Destination& destination) const;
};

} // namespace pictavon
