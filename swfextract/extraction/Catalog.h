#pragma once

#include "Bitmap.h"
#include "Limits.h"
#include "NamesById.h"
#include "ToolContext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace swf {

class PictureSink;

// A bitmap that could not be described, and why.
struct UnreadableBitmap {
    uint16_t id = 0;
    std::string why;
};

// The data of a DefineBinaryData tag that is a file of its own: a movie, read
// as one (when asked to), or a PNG, JPEG or GIF file.
struct NestedEntry {
    uint16_t id = 0;  // of the tag
    ImageKind kind{}; // of a picture file
    bool movie = false;
    uint64_t bytes = 0;
    std::vector<ImageInfo> images;   // of a movie: first definitions, in its order
    std::vector<NestedEntry> nested; // of a movie: what it holds in turn
    std::string refused; // why a movie was not read, or not read whole; empty when it was
};

// Everything one reading of a file found out.
struct Catalog {
    std::vector<ImageInfo> images; // first definition of each id, in file order
    std::vector<std::string> warnings;
    std::vector<UnreadableBitmap> unreadable; // also among the warnings, unless asked otherwise
    std::string damage; // why the file could not be read whole; empty when it could
    NamesById names;    // of every character named, bitmaps and others
    // With nested reading: the files DefineBinaryData tags hold, in file order,
    // and why a movie among them was refused or could not be read whole.
    std::vector<NestedEntry> nested;
    std::vector<std::string> nestedFailures;
};

// Reads the whole file once and lists its bitmaps. Throws SwfError only when
// the file cannot be read at all (not an SWF, bad header); later damage ends
// the listing and is reported in Catalog::damage with what was found before.
// The reading keeps to the run's limits (the movies inside: limits.nesting and
// limits.nestedBytes); with `nested`, movies in DefineBinaryData tags are read
// too (Catalog::nested), held within the run's budget.
Catalog readCatalog(const std::string& path, bool nested, const ToolContext& context);

class SwfFile;
// The same over a file already opened, within the limits it was opened with.
Catalog readCatalog(SwfFile& file, bool nested, const ToolContext& context);

// The same over a file already opened, also making every listed picture on
// `workers` threads (within the run's budget, see PictureMaker; the movies
// inside are held within it too) and handing it to `sink`; returns once the
// sink has seen them all.
// With `nested`, the pictures of movies in DefineBinaryData tags are made too,
// and picture files such tags hold are handed on as they are.
Catalog readCatalogAndMake(SwfFile& file, PictureSink& sink, int workers,
                           bool unreadableAreWarnings, bool nested, const ToolContext& context);

// Only the linked names of the file's characters. Throws SwfError when the
// file cannot be read at all; damage later ends the reading with the names
// found before it.
NamesById readLinkedNames(const std::string& path, const Limits& limits);

// The output of the bitmap with this id and kind: a JPEG copied as it is, or
// a picture made from its pixels, with bytes of its own. Reads the file only
// as far as needed. Throws SwfError for an unknown id, an id of the other kind
// or a bitmap with nothing to write; embedded data that will not decode comes
// back with its damage() saying why. Notes (such as missing JPEG tables) go to
// `warnings`.
Picture extractBitmap(const std::string& path, uint16_t id, ImageKind kind,
                      std::vector<std::string>& warnings, const ToolContext& context);

} // namespace swf
