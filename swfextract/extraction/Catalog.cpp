/*
 * Turns one walk over a file's bitmaps into a Catalog, and also serves single-picture extraction
 * and name-only reading. A Cataloguer visitor records first definitions, unreadable bitmaps,
 * warnings and linked names through a shared Reading. When a PictureMaker is present, it also
 * hands each picture on to be made. With nested reading on, DefineBinaryData data that is a
 * picture file goes straight to the sink, and data that looks like a movie is opened as a SwfFile
 * and walked by an inner Cataloguer whose chain lists the tag ids leading to it. Every level
 * shares one Reading, so the depth, the byte allowance and the budget holding span the whole file.
 * SingleExtraction instead wants one id, renders it and stops the walk.
 */
#include "Catalog.h"

#include "BitmapWalk.h"
#include "ByteOrder.h"
#include "PictureFileCheck.h"
#include "PictureMaker.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace swf {

namespace {

// Every kind other than Jpeg is called PNG here.
std::string kindWord(ImageKind kind) {
    return kind == ImageKind::Jpeg ? "JPEG" : "PNG";
}

// "binary data 3 > 7": where a nested movie is.
std::string chainText(const std::vector<uint16_t>& chain) {
    std::string text = "binary data ";
    for (size_t i = 0; i < chain.size(); ++i) {
        text += (i == 0 ? "" : " > ") + std::to_string(chain[i]);
    }
    return text;
}

// Eight bytes are needed because readMovie reads the declared length from bytes 4 to 7. The first
// byte, F, C or Z, is what readingCost switches on.
bool isMovie(std::span<const uint8_t> data) {
    return data.size() >= 8 && (data[0] == 'F' || data[0] == 'C' || data[0] == 'Z') &&
           data[1] == 'W' && data[2] == 'S';
}

// What the reading of one file shares with the movies inside it.
struct Reading {
    Catalog& catalog;
    const Limits& limits;
    // Null when only cataloguing; found() then asks for no pictures, so picture() is not reached.
    PictureMaker* maker; // with pictures to make
    // Null in readCatalog, where picture files inside DefineBinaryData tags are only listed.
    PictureSink* sink;
    MemoryBudget& budget;
    bool unreadableAreWarnings;
    // What wantsBinaryData() answers, at every level.
    bool nested;
    // One allowance for all the movies inside the file. Each movie read takes its declared size
    // off, even if its reading later fails.
    uint64_t nestedBytesLeft = limits.nestedBytes;
    // What the DefineBinaryData tag being read and the movies inside it hold,
    // charged to the budget while they are held.
    std::optional<Holding> holding = {};
};

// What reading a movie held in memory takes beyond its bytes: nothing for an
// uncompressed one (read in place); for a compressed one, the window that may
// grow to its largest tag, and for LZMA the dictionary too (each at most the
// size its header declares).
uint64_t readingCost(std::span<const uint8_t> movie, uint64_t declared) {
    // movie has at least eight bytes here, since isMovie accepted it. For example, a 'Z' movie
    // declaring 1000 bytes is charged 2000.
    switch (movie[0]) {
    case 'C':
        return declared;
    case 'Z':
        return 2 * declared;
    default:
        return 0;
    }
}

// Lists every bitmap of a movie (the file, or one inside it); with a maker,
// has every picture made too.
class Cataloguer final : public BitmapVisitor {
public:
    // images and nested are the lists of this movie's level; the chain is empty for the file
    // itself.
    Cataloguer(Reading& reading, std::vector<ImageInfo>& images, std::vector<NestedEntry>& nested,
               std::vector<uint16_t> chain)
        : reading_(reading), images_(images), nested_(nested), chain_(std::move(chain)) {}

    // The chain is set on the listed copy, so a nested image records the movies it sits in. A
    // picture is asked for only when a maker exists.
    bool found(const FoundBitmap& bitmap) override {
        images_.push_back(bitmap.info);
        images_.back().container = chain_;
        return reading_.maker != nullptr;
    }
    // The bitmap always goes into catalog.unreadable; the warning copy is added only when asked
    // for.
    void unreadable(uint16_t id, const std::string& why) override {
        const std::string where = chain_.empty() ? why : why + " (in " + chainText(chain_) + ")";
        if (reading_.unreadableAreWarnings) {
            reading_.catalog.warnings.push_back("bitmap " + std::to_string(id) + ": " + where +
                                                "; skipped");
        }
        reading_.catalog.unreadable.push_back({id, where});
    }
    void warning(const std::string& text) override {
        reading_.catalog.warnings.push_back(chain_.empty() ? text
                                                           : chainText(chain_) + ": " + text);
    }
    void named(const LinkedName& name) override {
        if (chain_.empty()) { // a movie inside names its own characters
            reading_.catalog.names.add(name);
        }
    }
    // reading_.maker is set here, because found() asked for the picture only when it was. The
    // FoundBitmap is const, so a nested picture is handed on as a copy carrying the chain.
    bool picture(const FoundBitmap& bitmap, std::span<const uint8_t> tables) override {
        if (chain_.empty()) {
            reading_.maker->add(bitmap.code, bitmap.info, bitmap.body, tables);
        } else {
            ImageInfo info = bitmap.info;
            info.container = chain_;
            reading_.maker->add(bitmap.code, info, bitmap.body, tables);
        }
        return true;
    }
    bool wantsBinaryData() override { return reading_.nested; }
    // Only the outer Cataloguer manages the holding. Resetting first lets go of any earlier tag's
    // charge before this tag's length is charged. readMovie then adds reading costs to this same
    // holding, at every depth.
    void binaryDataAhead(uint32_t length) override {
        if (chain_.empty()) { // a movie inside is read from its file's tag
            reading_.holding.reset();
            reading_.holding.emplace(reading_.budget);
            reading_.holding->add(length);
        }
    }
    // Lets go of the charge for the tag and for every movie read inside it.
    void binaryDataDone() override {
        if (chain_.empty()) {
            reading_.holding.reset();
        }
    }
    // A picture file is tested for before a movie, so data that passes both checks is listed as a
    // picture file.
    void binaryData(uint16_t id, std::span<const uint8_t> data) override {
        if (const std::optional<ImageKind> kind = pictureFileKind(data)) {
            nested_.push_back({id, *kind, false, data.size(), {}, {}, {}});
            if (reading_.sink != nullptr) {
                // Tagged kDefineBinaryData so pictureName names it apart from bitmaps of the same
                // id.
                ImageInfo info{id, *kind, kDefineBinaryData, 0, 0, false, data.size(), chain_};
                try {
                    // The sink gets the picture within this call, while data is still valid. A
                    // SwfError from the check or the sink is reported through failed().
                    Picture file = Picture::borrowed(data); // written as it is, checked first
                    file.setDamage(pictureFileDamage(*kind, data));
                    reading_.sink->made(info, file);
                } catch (const SwfError& error) {
                    reading_.sink->failed(info, error.what());
                }
            }
        } else if (isMovie(data)) {
            readMovie(id, data);
        }
    }

private:
    void readMovie(uint16_t id, std::span<const uint8_t> data) {
        // The entry is pushed before reading, so it keeps its place ahead of the entries of the
        // movies inside it. Its kind means nothing for a movie.
        nested_.push_back({id, ImageKind::Png, true, data.size(), {}, {}, {}});
        std::vector<uint16_t> chain = chain_;
        chain.push_back(id);
        // The entry is filled through an index: reading may add to nested_.
        const size_t at = nested_.size() - 1;
        const auto refuse = [&](const std::string& why) {
            nested_[at].refused = why;
            reading_.catalog.nestedFailures.push_back("the movie in " + chainText(chain) + ": " +
                                                      why);
        };
        const Limits& limits = reading_.limits;
        // The chain counts this movie. With a nesting limit of 1, a movie in the file is read but
        // one inside it is refused.
        if (chain.size() > limits.nesting) {
            refuse("nested deeper than " + std::to_string(limits.nesting) + " movies; not read");
            return;
        }
        // Bytes 4 to 7 hold the declared length, little-endian.
        const uint64_t declared = swf_get_le(data.data() + 4, 4);
        // The allowance counts declarations, not actual sizes. With nestedBytes at 100, a first
        // movie declaring 60 is read, and a second declaring 50 is refused.
        if (declared > reading_.nestedBytesLeft) {
            refuse("its header declares " + std::to_string(declared) +
                   " bytes, more than the movies inside one file may hold together (" +
                   std::to_string(limits.nestedBytes) + " bytes); not read");
            return;
        }
        reading_.nestedBytesLeft -= declared;
        // This is the outer tag's holding, so the costs of movies at every depth add up in it
        // until binaryDataDone().
        if (reading_.holding) {
            reading_.holding->add(readingCost(data, declared));
        }
        std::vector<ImageInfo> images;
        std::vector<NestedEntry> nested;
        WalkEnd end;
        // A SwfError from opening the movie or walking it becomes its damage. The bitmaps and
        // movies found before it stay in images and nested.
        try {
            SwfFile movie(data, limits);
            Cataloguer inner(reading_, images, nested, chain);
            end = walkBitmaps(movie, inner);
        } catch (const SwfError& error) {
            end.damage = error.what();
        }
        // Filled whether or not the reading ended early, so a damaged movie keeps what was found
        // in it.
        nested_[at].images = std::move(images);
        nested_[at].nested = std::move(nested);
        if (!end.damage.empty()) {
            refuse(end.damage);
        }
    }

    Reading& reading_;
    std::vector<ImageInfo>& images_;
    std::vector<NestedEntry>& nested_;
    const std::vector<uint16_t> chain_;
};

// Makes the one picture asked for.
class SingleExtraction final : public BitmapVisitor {
public:
    SingleExtraction(uint16_t id, ImageKind kind, const ToolContext& context)
        : id_(id), kind_(kind), context_(context) {}

    std::optional<Picture> result;
    std::vector<std::string> warnings;

    // Only the asked id is described, so found() and unreadable() see only that bitmap.
    bool wants(uint16_t id) override { return id == id_; }
    // Throwing ends the walk; extractBitmap passes the error on.
    bool found(const FoundBitmap& bitmap) override {
        if (bitmap.info.kind != kind_) {
            throw SwfError("image " + std::to_string(id_) + " is a " + kindWord(bitmap.info.kind) +
                           ", not a " + kindWord(kind_));
        }
        return true;
    }
    void unreadable(uint16_t, const std::string& why) override { throw SwfError(why); }
    void warning(const std::string& text) override {
        // Other warnings concern other bitmaps and are dropped.
        if (text == kMissingTablesWarning) { // the one note about this picture
            warnings.push_back(text);
        }
    }
    bool picture(const FoundBitmap& bitmap, std::span<const uint8_t> tables) override {
        Picture made = renderBitmap(bitmap.code, bitmap.body, tables, context_);
        // The damage is taken before the picture is moved out, then set again on the result.
        std::string damage = made.damage();
        result.emplace(std::move(made).release()); // the body goes with the walk
        result->setDamage(std::move(damage));
        // Returning false ends the walk, so the file is read no further than this bitmap.
        return false;
    }

private:
    uint16_t id_;
    ImageKind kind_;
    const ToolContext& context_;
};

} // namespace

Catalog readCatalog(const std::string& path, bool nested, const ToolContext& context) {
    // Opened within the run's limits; a file that cannot be read at all throws here.
    SwfFile file(path, context.limits());
    return readCatalog(file, nested, context);
}

Catalog readCatalog(SwfFile& file, bool nested, const ToolContext& context) {
    Catalog catalog;
    // No maker and no sink: pictures are neither asked for nor made, and unreadable bitmaps are
    // also warnings.
    Reading reading{catalog, file.limits(), nullptr, nullptr, context.budget(), true, nested};
    Cataloguer cataloguer(reading, catalog.images, catalog.nested, {});
    // Cataloguer's picture() always returns true, so only damage can end this walk early.
    catalog.damage = walkBitmaps(file, cataloguer).damage;
    return catalog;
}

Catalog readCatalogAndMake(SwfFile& file, PictureSink& sink, int workers,
                           bool unreadableAreWarnings, bool nested, const ToolContext& context) {
    Catalog catalog;
    PictureMaker maker(sink, workers, context);
    Reading reading{catalog,          file.limits(),         &maker, &sink,
                    context.budget(), unreadableAreWarnings, nested};
    Cataloguer cataloguer(reading, catalog.images, catalog.nested, {});
    catalog.damage = walkBitmaps(file, cataloguer).damage;
    // Waits for the maker's work, so the sink has seen every picture before the catalog is
    // returned.
    maker.finish();
    return catalog;
}

NamesById readLinkedNames(const std::string& path, const Limits& limits) {
    SwfFile file(path, limits);
    NamesById names;
    Tag tag;
    try {
        // Damage is swallowed below, so the names read before it are kept.
        while (file.next(tag, isNameTag)) {
            if (isNameTag(tag.code)) {
                for (const LinkedName& name : readNameTag(tag.code, tag.body).names) {
                    names.add(name);
                }
            }
        }
    } catch (const SwfError&) {
        // The reading for the pictures that follows tells the damage.
    }
    return names;
}

Picture extractBitmap(const std::string& path, uint16_t id, ImageKind kind,
                      std::vector<std::string>& warnings, const ToolContext& context) {
    SwfFile file(path, context.limits());
    SingleExtraction extraction(id, kind, context);
    const WalkEnd end = walkBitmaps(file, extraction);
    // Without a result, damage comes first as the reason; otherwise the id was never met.
    if (!extraction.result) {
        if (!end.damage.empty()) {
            throw SwfError(end.damage);
        }
        throw SwfError("there is no image with id " + std::to_string(id));
    }
    warnings.insert(warnings.end(), extraction.warnings.begin(), extraction.warnings.end());
    // A picture can exist alongside damage when it was handed on at the end of a walk the damage
    // cut short.
    if (!end.damage.empty()) {
        warnings.push_back(end.damage); // the picture waited for tables the file lost
    }
    return std::move(*extraction.result);
}

} // namespace swf
