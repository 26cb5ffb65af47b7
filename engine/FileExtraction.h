#pragma once

#include "OutputNaming.h"
#include "ProgressDisplay.h"
#include "ToolRunners.h"

#include <QString>

namespace pictavon {

// Lists one SWF file through the tool and extracts every listed image in order,
// each to its end before the next, beside the progress bar's current state.
// Returns whether the file yielded images (its listing held a marker).
struct FileExtraction {
    QString tool;                 // the SWF image tool to run
    ProgressDisplay* progressBar; // may be null
    int rowCount = 1;             // files in the batch, for the bar's pacing
    WaitPacing pacing;

    bool run(const QString& sourcePath, const Destination& destination) const;
};

} // namespace pictavon
