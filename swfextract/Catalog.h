#pragma once

#include "Bitmap.h"
#include "MappedRegion.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace swf {

// Everything one reading of a file found out.
struct Catalog {
    std::vector<ImageInfo> images; // first definition of each id, in file order
    std::vector<std::string> warnings;
    std::string damage; // why the file could not be read whole; empty when it could
};

// Reads the whole file once and lists its bitmaps. Throws SwfError only when
// the file cannot be read at all (not an SWF, bad header); later damage ends
// the listing and is reported in Catalog::damage with what was found before.
// `record`, when given, sees the first JPEGTables tag and every listed bitmap
// tag with its body, the body's offset in the uncompressed file and the kind
// the bitmap is listed as.
using TagRecorder = std::function<void(uint16_t code, std::span<const uint8_t> body,
                                       uint64_t bodyOffset, ImageKind kind)>;
Catalog readCatalog(const std::string& path, const TagRecorder& record = {});

// An extracted image: its bytes as pieces, which point into data it holds
// (mapped from the cache, or made here).
struct ExtractedImage {
    std::vector<HeldBytes> held;
    std::vector<uint8_t> made;
    std::vector<std::span<const uint8_t>> pieces;

    static ExtractedImage of(std::vector<uint8_t> bytes);
    std::vector<uint8_t> joined() const;
};

// The output of a bitmap from its tag's body: a JPEG copied as it is (pieces
// that point into `body` and `tables`, which must outlive them) or a picture
// made from its pixels. Throws SwfError for a damaged bitmap.
ExtractedImage pictureOf(uint16_t code, std::span<const uint8_t> body,
                         std::span<const uint8_t> tables, ImageKind kind);

// The output of the bitmap with this id and kind. Reads the file only as far
// as needed. Throws SwfError for an unknown id, an id of the other kind or a
// damaged bitmap. Notes (such as missing JPEG tables) go to `warnings`. A
// valid cache entry for the file, made when it was listed, spares the reading.
ExtractedImage extractImage(const std::string& path, uint16_t id, ImageKind kind,
                            std::vector<std::string>& warnings);

// The same, as one block of bytes.
std::vector<uint8_t> extractBitmap(const std::string& path, uint16_t id, ImageKind kind,
                                   std::vector<std::string>& warnings);

} // namespace swf
