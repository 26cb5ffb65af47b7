#pragma once

#include "Bitmap.h"
#include "LinkedNames.h"
#include "SwfFile.h"

#include <cstdint>
#include <span>
#include <string>

namespace swf {

// One bitmap definition as the walk hands it out. `body` is valid during the
// call that receives it only.
struct FoundBitmap {
    uint16_t code = 0;
    ImageInfo info;
    std::span<const uint8_t> body;
};

// What a walk over a file's bitmaps does with what it meets.
class BitmapVisitor {
public:
    virtual ~BitmapVisitor() = default;
    // Whether the first definition of this id is of interest; only those are
    // described and handed on.
    virtual bool wants(uint16_t /*id*/) { return true; }
    // A first definition, described, in file order. Returns whether its
    // picture is wanted.
    virtual bool found(const FoundBitmap& bitmap) = 0;
    // A first definition that cannot be described; the walk goes on.
    virtual void unreadable(uint16_t id, const std::string& why) = 0;
    // Something worth telling the user that does not stop the walk.
    virtual void warning(const std::string& text) = 0;
    // The picture of a bitmap found() asked for, with the JPEG tables it needs
    // (empty when the file has none). A DefineBits picture met before the
    // tables is handed on once they are read, or at the end. Returns whether
    // the walk goes on.
    virtual bool picture(const FoundBitmap& /*bitmap*/, std::span<const uint8_t> /*tables*/) {
        return true;
    }
    // A name an ExportAssets or SymbolClass tag links to a character (which
    // need not be a bitmap), in tag order.
    virtual void named(const LinkedName& /*name*/) {}
    // Whether DefineBinaryData tags are of interest; then the data of the
    // first one of each id is handed to binaryData(), valid during the call.
    virtual bool wantsBinaryData() { return false; }
    virtual void binaryData(uint16_t /*id*/, std::span<const uint8_t> /*data*/) {}
    // Around the reading of each DefineBinaryData tag's body (of `length`
    // bytes) when they are of interest: before it is read, and once the walk
    // has let go of it.
    virtual void binaryDataAhead(uint32_t /*length*/) {}
    virtual void binaryDataDone() {}
};

struct WalkEnd {
    bool stopped = false; // the visitor ended the walk
    std::string damage;   // why the file could not be read whole; empty when it could
};

// Walks the file's tags once, front to back: the first definition of an id
// counts and later ones are ignored; the first JPEGTables tag serves every
// DefineBits picture; a file with DefineBits pictures and no tables gets one
// warning. The names ExportAssets and SymbolClass tags give are handed on as
// they are met. Damage to the file ends the walk and is reported in WalkEnd (after
// the DefineBits pictures still waiting are handed on); exceptions the
// visitor throws go through.
WalkEnd walkBitmaps(SwfFile& file, BitmapVisitor& visitor);

extern const char* const kMissingTablesWarning;

} // namespace swf
