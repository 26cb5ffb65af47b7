#pragma once

#include "Bitmap.h"
#include "NamesById.h"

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

// Everything one reading of a file found out.
struct Catalog {
    std::vector<ImageInfo> images; // first definition of each id, in file order
    std::vector<std::string> warnings;
    std::vector<UnreadableBitmap> unreadable; // also among the warnings, unless asked otherwise
    std::string damage; // why the file could not be read whole; empty when it could
    NamesById names;    // of every character named, bitmaps and others
};

// Reads the whole file once and lists its bitmaps. Throws SwfError only when
// the file cannot be read at all (not an SWF, bad header); later damage ends
// the listing and is reported in Catalog::damage with what was found before.
Catalog readCatalog(const std::string& path);

class SwfFile;
// The same over a file already opened.
Catalog readCatalog(SwfFile& file);

// The same over a file already opened, also making every listed picture on
// `workers` threads (within the process's memory budget, see PictureMaker)
// and handing it to `sink`; returns once the sink has seen them all.
Catalog readCatalogAndMake(SwfFile& file, PictureSink& sink, int workers,
                           bool unreadableAreWarnings = true);

// The output of the bitmap with this id and kind: a JPEG copied as it is, or
// a picture made from its pixels, with bytes of its own. Reads the file only
// as far as needed. Throws SwfError for an unknown id, an id of the other kind
// or a bitmap with nothing to write; embedded data that will not decode comes
// back with its damage() saying why. Notes (such as missing JPEG tables) go to
// `warnings`.
// Only the linked names of the file's characters. Throws SwfError when the
// file cannot be read at all; damage later ends the reading with the names
// found before it.
NamesById readLinkedNames(const std::string& path);

Picture extractBitmap(const std::string& path, uint16_t id, ImageKind kind,
                      std::vector<std::string>& warnings);

} // namespace swf
