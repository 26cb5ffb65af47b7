/*
 * Lists an SWF file's bitmaps and extracts a single one. readCatalog walks the tags once, keeps
 * the first definition of each id and can pass every listed tag, plus the first JPEGTables, to a
 * recorder. extractImage first tries the file's cache entry: a JPEG is returned from the mapped
 * bytes, while a PNG is taken from the pictures made ahead, after a short wait on the maker's
 * lock. Without an entry, it reads the file only until the requested id turns up, holding a
 * DefineBits body back until the tables arrive. pictureOf and ExtractedImage::of build the
 * pieces-based result.
 */
#include "Catalog.h"

#include "ImageCache.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <bitset>
#include <chrono>
#include <optional>

namespace swf {

namespace {

// How long a call waits for the background maker to finish a picture before making it itself.
constexpr std::chrono::milliseconds kWaitForMaker{500};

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
    // One bit for each possible 16-bit id.
    std::bitset<65536> seen;
    bool sawTables = false;
    bool sawDefineBits = false;
    try {
        Tag tag;
        // Without a recorder the tables are of no use to the listing, so only bitmap tags are
        // asked for.
        const auto wanted = record ? bitmapOrTables : isBitmapTag;
        while (file.next(tag, wanted)) {
            if (tag.code == kJpegTables) {
                // Only the first tables tag is recorded, as extractImage also keeps only the
                // first.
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
                // A bitmap that cannot be described is warned about and left out of both the
                // listing and the recorder.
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
        // Damage found while walking, whether reported here or thrown, ends the listing but keeps
        // what was found; failing to open the file at all still throws from the constructor above.
        catalog.damage = file.checkRemainder();
    } catch (const SwfError& error) {
        catalog.damage = error.what();
    }
    // The warning is given only when a DefineBits image was listed and no tables came at all.
    if (sawDefineBits && !sawTables) {
        catalog.warnings.emplace_back(kNoTables);
    }
    return catalog;
}

namespace {

std::optional<ExtractedImage> extractFromCache(const std::string& path, uint16_t id, ImageKind kind,
                                               std::vector<std::string>& warnings) {
    // Without an entry, or without a record of this id, the file itself is read.
    const std::optional<cache::Entry> entry = cache::Entry::open(path);
    if (!entry) {
        return std::nullopt;
    }
    std::optional<cache::CachedBitmap> cached = entry->bitmap(id);
    if (!cached) {
        return std::nullopt;
    }
    const std::span<const uint8_t> body = cached->body.view;
    const std::span<const uint8_t> tables = cached->tables.view;
    checkKind(cached->code, body, id, kind);
    if (cached->code == kDefineBits && !cached->hadTables) {
        warnings.emplace_back(kNoTables);
    }
    if (kind == ImageKind::Jpeg) {
        // Written straight from the cache: a copy costs next to nothing.
        ExtractedImage image = pictureOf(cached->code, body, tables, kind);
        // The mapped body and tables move into the image because its pieces point into them.
        image.held.push_back(std::move(cached->body));
        image.held.push_back(std::move(cached->tables));
        return image;
    }
    // The maker may be making this one right now: wait for it rather than make
    // it twice, but not for long, as it runs only on time nobody else wants.
    // Otherwise make it here and keep it, so the maker skips it.
    const cache::MadeAhead& made = entry->madeAhead();
    const cache::MadeAhead::Lock lock = made.lock(id, kind, kWaitForMaker);
    // Loaded only after the lock was taken or its wait ran out, so a picture the maker finished
    // meanwhile is found.
    if (std::optional<std::vector<uint8_t>> picture = made.load(id, kind)) {
        return ExtractedImage::of(std::move(*picture));
    }
    ExtractedImage image = pictureOf(cached->code, body, tables, kind);
    // Stored only while this call holds the lock; the maker tries the same lock without waiting
    // and skips a held one.
    if (lock.held()) {
        made.store(id, kind, image.made);
    }
    return image;
}

} // namespace

ExtractedImage pictureOf(uint16_t code, std::span<const uint8_t> body,
                         std::span<const uint8_t> tables, ImageKind kind) {
    if (kind == ImageKind::Jpeg) {
        // A JPEG that cannot be passed on as a copy is rendered like any other bitmap.
        if (std::optional<JpegPieces> jpeg = jpegCopy(code, body, tables)) {
            ExtractedImage image;
            image.pieces = std::move(jpeg->pieces);
            return image;
        }
    }
    return ExtractedImage::of(renderBitmap(code, body, tables));
}

ExtractedImage ExtractedImage::of(std::vector<uint8_t> bytes) {
    ExtractedImage image;
    image.made = std::move(bytes);
    image.pieces = {image.made};
    return image;
}

std::vector<uint8_t> ExtractedImage::joined() const {
    std::vector<uint8_t> out;
    for (const auto piece : pieces) {
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

std::vector<uint8_t> extractBitmap(const std::string& path, uint16_t id, ImageKind kind,
                                   std::vector<std::string>& warnings) {
    return extractImage(path, id, kind, warnings).joined();
}

ExtractedImage extractImage(const std::string& path, uint16_t id, ImageKind kind,
                            std::vector<std::string>& warnings) {
    if (std::optional<ExtractedImage> image = extractFromCache(path, id, kind, warnings)) {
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
                // Once a DefineBits body is waiting, the first tables tag ends the walk, and the
                // body is rendered below with these tables.
                if (waitingForTables) {
                    break;
                }
                continue;
            }
            // While a body waits, other bitmaps no longer matter.
            if (!isBitmapTag(tag.code) || waitingForTables) {
                continue;
            }
            const std::optional<uint16_t> tagId = bitmapId(tag.body);
            // Only the first definition of an id counts, as in readCatalog, so a later duplicate
            // of the requested id is never used.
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
            // Tables may be empty here, which a bitmap other than DefineBits does not need.
            return ExtractedImage::of(renderBitmap(tag.code, tag.body, tables));
        }
    } catch (const SwfError& error) {
        // Damage met after the requested body was found does not lose it: the body is still
        // rendered, with the error as a warning.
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
        return ExtractedImage::of(renderBitmap(kDefineBits, *waitingForTables, tables));
    }
    // The walk ended without meeting the id.
    throw SwfError("there is no image with id " + std::to_string(id));
}

} // namespace swf
