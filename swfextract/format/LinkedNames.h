#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace swf {

// Tags that give characters names a program links them by.
enum NameTagCode : uint16_t {
    kExportAssets = 56, // ActionScript 1/2 exports
    kSymbolClass = 76,  // ActionScript 3 classes; id 0 is the movie's own class
};

inline bool isNameTag(uint16_t code) {
    return code == kExportAssets || code == kSymbolClass;
}

// One name a tag gives to a character, as the file stores it (bytes, not
// necessarily UTF-8).
struct LinkedName {
    uint16_t id = 0;
    std::string name;
};

struct NameTag {
    std::vector<LinkedName> names; // in the tag's order; a SymbolClass's root class left out
    bool whole = true;             // false when the tag ends inside its entries
};

// Reads an ExportAssets or SymbolClass body: a count, then that many
// (id, NUL-terminated name) entries. The entries before any damage are kept.
NameTag readNameTag(uint16_t code, std::span<const uint8_t> body);

} // namespace swf
