#pragma once

#include "ToolCommand.h"

#include <QList>
#include <QString>

namespace pictavon {

// One image the tool listed: its kind (from the marker it stood under) and its id.
struct ListedImage {
    ImageKind kind;
    QString id;
    bool operator==(const ListedImage&) const = default;
};

struct ImageListing {
    bool yieldedImages = false; // a line held a marker (even with no ids after it)
    QList<ListedImage> images;  // in listing order
};

// Reads what the tool printed: lines end at CR LF or LF; on each line the first
// of the tool's markers (ListingFormat.h: "JPEGs: ID(s)", "JPEG: ID(s)",
// "PNGs: ID(s)", "PNG: ID(s)") that occurs is followed by ids separated by
// commas, each trimmed of blanks.
ImageListing readImageListing(const QString& listing);

} // namespace pictavon
