#include "Catalog.h"

#include "ImageCache.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <bitset>
#include <optional>
#include <thread>

namespace swf {

namespace {

constexpr const char* kNoTables =
    "DefineBits image without JPEGTables in the file; written from its own data";

bool bitmapOrTables(uint16_t code) {
    return code == kJpegTables || isBitmapTag(code);
}

std::string kindWord(ImageKind kind) {
    return kind == ImageKind::Jpeg ? "JPEG" : "PNG";
}

// Refuses a request for an image under the other kind.
void checkKind(uint16_t code, std::span<const uint8_t> body, uint16_t id, ImageKind kind) {
    const ImageKind listed = describeBitmap(code, body).kind;
    if (listed != kind) {
        throw SwfError("image " + std::to_string(id) + " is a " + kindWord(listed) + ", not a " +
                       kindWord(kind));
    }
}

} // namespace

Catalog readCatalog(const std::string& path, const TagRecorder& record) {
    SwfFile file(path);
    Catalog catalog;
    std::bitset<65536> seen;
    bool sawTables = false;
    bool sawDefineBits = false;
    try {
        Tag tag;
        const auto wanted = record ? bitmapOrTables : isBitmapTag;
        while (file.next(tag, wanted)) {
            if (tag.code == kJpegTables) {
                if (record && !sawTables) {
                    record(tag.code, tag.body, tag.bodyOffset, ImageKind::Jpeg);
                }
                sawTables = true;
                continue;
            }
            if (!isBitmapTag(tag.code)) {
                continue;
            }
            const std::optional<uint16_t> id = bitmapId(tag.body);
            if (!id) {
                catalog.warnings.push_back("bitmap tag at offset " + std::to_string(tag.offset) +
                                           " is too short to hold an id; skipped");
                continue;
            }
            if (seen.test(*id)) {
                continue; // the first definition of an id counts
            }
            seen.set(*id);
            try {
                catalog.images.push_back(describeBitmap(tag.code, tag.body));
            } catch (const SwfError& error) {
                catalog.warnings.push_back("bitmap " + std::to_string(*id) + ": " + error.what() +
                                           "; skipped");
                continue;
            }
            if (record) {
                record(tag.code, tag.body, tag.bodyOffset, catalog.images.back().kind);
            }
            sawDefineBits = sawDefineBits || tag.code == kDefineBits;
        }
        catalog.damage = file.checkRemainder();
    } catch (const SwfError& error) {
        catalog.damage = error.what();
    }
    if (sawDefineBits && !sawTables) {
        catalog.warnings.emplace_back(kNoTables);
    }
    return catalog;
}

namespace {

std::optional<std::vector<uint8_t>> extractFromCache(const std::string& path, uint16_t id,
                                                     ImageKind kind,
                                                     std::vector<std::string>& warnings) {
    const std::optional<cache::Entry> entry = cache::Entry::open(path);
    if (!entry) {
        return std::nullopt;
    }
    if (std::optional<std::vector<uint8_t>> made = entry->rendered(id, kind)) {
        return made; // made ahead by the call before this one
    }
    const std::optional<cache::CachedBitmap> cached = entry->bitmap(id);
    if (!cached) {
        return std::nullopt;
    }
    checkKind(cached->code, cached->body, id, kind);
    if (cached->code == kDefineBits && !cached->hadTables) {
        warnings.emplace_back(kNoTables);
    }
    // While this image is made, the one listed after it is made on the other
    // core and kept for the call that will ask for it. JPEG copies cost next to
    // nothing and are left to their own calls.
    std::jthread ahead;
    if (const std::optional<cache::ListedImage> next = entry->next(id, kind);
        next && next->kind == ImageKind::Png && !entry->hasRendered(next->id, next->kind)) {
        ahead = std::jthread([&entry, next] {
            try {
                if (const std::optional<cache::CachedBitmap> b = entry->bitmap(next->id)) {
                    entry->storeRendered(next->id, next->kind,
                                         renderBitmap(b->code, b->body, b->tables));
                }
            } catch (const std::exception&) {
                // that call will make (or report) the image itself
            }
        });
    }
    return renderBitmap(cached->code, cached->body, cached->tables);
}

} // namespace

std::vector<uint8_t> extractBitmap(const std::string& path, uint16_t id, ImageKind kind,
                                   std::vector<std::string>& warnings) {
    if (std::optional<std::vector<uint8_t>> image = extractFromCache(path, id, kind, warnings)) {
        return std::move(*image);
    }
    SwfFile file(path);
    std::vector<uint8_t> tables;
    bool sawTables = false;
    std::optional<std::vector<uint8_t>> waitingForTables; // a DefineBits body read before them
    std::bitset<65536> seen;
    std::string endedEarly;
    try {
        Tag tag;
        while (file.next(tag, bitmapOrTables)) {
            if (tag.code == kJpegTables) {
                if (!sawTables) {
                    tables.assign(tag.body.begin(), tag.body.end());
                    sawTables = true;
                }
                if (waitingForTables) {
                    break;
                }
                continue;
            }
            if (!isBitmapTag(tag.code) || waitingForTables) {
                continue;
            }
            const std::optional<uint16_t> tagId = bitmapId(tag.body);
            if (!tagId || seen.test(*tagId)) {
                continue;
            }
            seen.set(*tagId);
            if (*tagId != id) {
                continue;
            }
            checkKind(tag.code, tag.body, id, kind);
            if (tag.code == kDefineBits && !sawTables) {
                waitingForTables.emplace(tag.body.begin(), tag.body.end());
                continue;
            }
            return renderBitmap(tag.code, tag.body, tables);
        }
    } catch (const SwfError& error) {
        if (!waitingForTables) {
            throw;
        }
        endedEarly = error.what();
    }
    if (waitingForTables) {
        if (!sawTables) {
            warnings.emplace_back(kNoTables);
        }
        if (!endedEarly.empty()) {
            warnings.push_back(endedEarly);
        }
        return renderBitmap(kDefineBits, *waitingForTables, tables);
    }
    throw SwfError("there is no image with id " + std::to_string(id));
}

} // namespace swf
