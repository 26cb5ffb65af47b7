/*
 * Walks an SWF file's tags once, handing bitmaps, linked names and, when the visitor asks, binary
 * data to a visitor. Only the bodies of the tags it needs are read. Each bitmap id counts at its
 * first definition. The visitor is asked wants, then found, then picture, and a false picture
 * stops the walk. DefineBits pictures met before JPEGTables are held with copies of their bodies
 * until the tables come or the file ends. A read error or damaged remainder ends the walk and is
 * kept in the result, and held pictures are still handed on.
 */
#include "BitmapWalk.h"

#include "ByteOrder.h"
#include "SwfError.h"

#include <bitset>
#include <memory>
#include <vector>

namespace swf {

const char* const kMissingTablesWarning =
    "DefineBits image without JPEGTables in the file; written from its own data";

namespace {

// The tags whose bodies the walk reads; file.next skips the others unread.
bool wantedBody(uint16_t code) {
    return code == kJpegTables || isBitmapTag(code) || isNameTag(code);
}

// DefineBinaryData: a character id, a reserved word, the data.
constexpr size_t kBinaryDataHeader = 6;

// If the tag is cut short, the names read so far are still handed on, then a warning gives their
// count.
void handOnNames(const Tag& tag, BitmapVisitor& visitor) {
    const NameTag names = readNameTag(tag.code, tag.body);
    for (const LinkedName& name : names.names) {
        visitor.named(name);
    }
    if (!names.whole) {
        visitor.warning(std::string(tag.code == kSymbolClass ? "SymbolClass" : "ExportAssets") +
                        " tag at offset " + std::to_string(tag.offset) +
                        " ends inside its names; the names after " +
                        std::to_string(names.names.size()) + " left out");
    }
}

// A DefineBits picture waiting for the tables, with its own copy of the body.
struct Waiting {
    FoundBitmap bitmap;
    // tag.body is a view (subspan is taken of it), so the bytes are copied to outlive later reads,
    // and bitmap.body is pointed at this copy when handed on.
    std::vector<uint8_t> body;
};

} // namespace

WalkEnd walkBitmaps(SwfFile& file, BitmapVisitor& visitor) {
    WalkEnd end;
    // One bit per possible 16-bit id, 8 KiB, kept on the heap.
    auto seen = std::make_unique<std::bitset<65536>>();
    std::vector<uint8_t> tables;
    bool sawTables = false;
    bool sawDefineBits = false;
    std::vector<Waiting> waiting;
    const bool binary = visitor.wantsBinaryData();
    std::unique_ptr<std::bitset<65536>> seenBinary;
    if (binary) {
        seenBinary = std::make_unique<std::bitset<65536>>();
    }
    Tag tag;
    // file.next calls this once a tag's header is read. For DefineBinaryData the visitor hears its
    // length before the body is read.
    const auto wanted = [&](uint16_t code) {
        if (binary && code == kDefineBinaryData) {
            visitor.binaryDataAhead(tag.length); // the header is read, the body not yet
            return true;
        }
        return wantedBody(code);
    };
    auto handOnWaiting = [&] {
        for (Waiting& w : waiting) {
            w.bitmap.body = w.body;
            if (!visitor.picture(w.bitmap, tables)) {
                return false;
            }
        }
        // Cleared only when every held picture was handed on; a false return ends the walk
        // instead.
        waiting.clear();
        return true;
    };
    for (;;) {
        bool more = false;
        try {
            // A SwfError or a damaged remainder ends the loop; the tags handed on before it stand.
            more = file.next(tag, wanted);
            if (!more) {
                end.damage = file.checkRemainder();
            }
        } catch (const SwfError& error) {
            end.damage = error.what();
        }
        if (!more) {
            break;
        }
        if (tag.code == kJpegTables) {
            // Only the first JPEGTables counts; later ones are ignored.
            if (!sawTables) {
                tables.assign(tag.body.begin(), tag.body.end());
                sawTables = true;
                if (!handOnWaiting()) {
                    end.stopped = true;
                    return end;
                }
            }
            continue;
        }
        if (isNameTag(tag.code)) {
            handOnNames(tag, visitor);
            continue;
        }
        if (binary && tag.code == kDefineBinaryData) {
            if (tag.body.size() < kBinaryDataHeader) {
                visitor.warning("DefineBinaryData tag at offset " + std::to_string(tag.offset) +
                                " is too short to hold its header; skipped");
            } else if (const auto id = uint16_t(swf_get_le(tag.body.data(), 2));
                       !seenBinary->test(id)) {
                seenBinary->set(id);
                visitor.binaryData(id, tag.body.subspan(kBinaryDataHeader));
            }
            // Done for short and repeated tags too, so every binaryDataAhead is followed by
            // binaryDataDone.
            tag.body = {};
            file.releaseSpare();
            visitor.binaryDataDone();
            continue;
        }
        if (!isBitmapTag(tag.code)) {
            continue;
        }
        const std::optional<uint16_t> id = bitmapId(tag.body);
        if (!id) {
            visitor.warning("bitmap tag at offset " + std::to_string(tag.offset) +
                            " is too short to hold an id; skipped");
            continue;
        }
        // An id stays marked even when the visitor declines it or it is unreadable, so a later
        // definition is never tried.
        if (seen->test(*id)) {
            continue; // the first definition of an id counts
        }
        seen->set(*id);
        if (!visitor.wants(*id)) {
            continue;
        }
        FoundBitmap bitmap{tag.code, {}, tag.body};
        try {
            bitmap.info = describeBitmap(tag.code, tag.body, file.limits());
        } catch (const SwfError& error) {
            visitor.unreadable(*id, error.what());
            continue;
        }
        // Set before found is asked, so the missing-tables warning can come even when every
        // DefineBits was declined.
        sawDefineBits = sawDefineBits || tag.code == kDefineBits;
        if (!visitor.found(bitmap)) {
            continue;
        }
        if (tag.code == kDefineBits && !sawTables) {
            waiting.push_back({bitmap, {tag.body.begin(), tag.body.end()}});
            continue;
        }
        if (!visitor.picture(bitmap, tables)) {
            end.stopped = true;
            return end;
        }
    }
    // At the end or on damage, held pictures go out with empty tables, since none were seen.
    if (!handOnWaiting()) {
        end.stopped = true;
    }
    // Given once, after every picture has been handed on.
    if (sawDefineBits && !sawTables) {
        visitor.warning(kMissingTablesWarning);
    }
    return end;
}

} // namespace swf
