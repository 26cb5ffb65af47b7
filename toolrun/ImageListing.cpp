/*
 * Scans the tool's printed listing line by line. On each line it finds the first of kMarkers that
 * occurs and collects the comma-separated ids after it, each with the kind that marker stands for.
 * Lines without any marker are ignored.
 */
#include "ImageListing.h"

#include "ListingFormat.h"

namespace pictavon {

namespace {

struct Marker {
    QLatin1StringView text;
    ImageKind kind;
};

// Array order decides: a line takes only the first entry here that it contains, even when a later
// one would also match.
const Marker kMarkers[] = {
    {QLatin1StringView(SWFEXTRACT_LISTING_JPEG_MANY), ImageKind::Jpeg},
    {QLatin1StringView(SWFEXTRACT_LISTING_JPEG_ONE), ImageKind::Jpeg},
    {QLatin1StringView(SWFEXTRACT_LISTING_PNG_MANY), ImageKind::Png},
    {QLatin1StringView(SWFEXTRACT_LISTING_PNG_ONE), ImageKind::Png},
};

// Blanks are spaces only; tabs and other white space stay.
QString trimBlanks(QStringView text) {
    // Only spaces are cut from both ends: "  a b " gives "a b", while a leading tab stays.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' ')) {
        ++begin;
    }
    while (end > begin && text[end - 1] == QLatin1Char(' ')) {
        --end;
    }
    return text.mid(begin, end - begin).toString();
}

} // namespace

ImageListing readImageListing(const QString& listing) {
    ImageListing result;
    // Text that is empty or only spaces gives a listing with no images and yieldedImages false.
    if (trimBlanks(listing).isEmpty()) {
        return result;
    }
    for (QStringView line : QStringView(listing).split(QLatin1Char('\n'))) {
        // The CR of a CR LF line end is dropped, so the last id is not read with it.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        for (const Marker& marker : kMarkers) {
            const qsizetype at = line.indexOf(marker.text);
            if (at < 0) {
                continue;
            }
            // Only the text after the marker counts. "<marker> 3, 5,, " gives ids 3 and 5, and the
            // empty pieces are dropped.
            const QString ids = trimBlanks(line.mid(at + marker.text.size()));
            for (const QStringView piece : QStringView(ids).split(QLatin1Char(','))) {
                const QString id = trimBlanks(piece);
                if (!id.isEmpty()) {
                    result.images.append({marker.kind, id});
                }
            }
            // Set even when no id followed, so a marker with an empty list still counts as a
            // yield.
            result.yieldedImages = true;
            break;
        }
    }
    return result;
}

} // namespace pictavon
