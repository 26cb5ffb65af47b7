/*
 * Parses the entry list of an ExportAssets or SymbolClass tag by walking a byte offset through the
 * body. It stops at the first entry the body cuts short, keeping the entries parsed before it.
 */
#include "LinkedNames.h"

#include "ByteOrder.h"

#include <algorithm>

namespace swf {

NameTag readNameTag(uint16_t code, std::span<const uint8_t> body) {
    NameTag tag;
    if (body.size() < 2) {
        tag.whole = false;
        return tag;
    }
    const auto count = uint16_t(swf_get_le(body.data(), 2));
    size_t at = 2;
    for (uint16_t i = 0; i < count; ++i) {
        // Comparing the remaining bytes avoids wrap-around, because `at` never passes body.size()
        // when it stops just after a NUL that was found.
        if (body.size() - at < 2) {
            tag.whole = false;
            return tag;
        }
        const auto id = uint16_t(swf_get_le(body.data() + at, 2));
        at += 2;
        const auto start = body.begin() + ptrdiff_t(at);
        const auto nul = std::find(start, body.end(), uint8_t(0));
        if (nul == body.end()) {
            tag.whole = false;
            return tag;
        }
        at = size_t(nul - body.begin()) + 1;
        if (code == kSymbolClass && id == 0) {
            continue; // the class of the movie itself
        }
        tag.names.push_back({id, std::string(start, nul)});
    }
    return tag;
}

} // namespace swf
