#include "Catalog.h"

#include "BitmapWalk.h"
#include "PictureMaker.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <optional>

namespace swf {

namespace {

std::string kindWord(ImageKind kind) {
    return kind == ImageKind::Jpeg ? "JPEG" : "PNG";
}

// Lists every bitmap; with a maker, has every picture made too.
class Cataloguer final : public BitmapVisitor {
public:
    Cataloguer(PictureMaker* maker, bool unreadableAreWarnings)
        : maker_(maker), unreadableAreWarnings_(unreadableAreWarnings) {}

    Catalog catalog;

    bool found(const FoundBitmap& bitmap) override {
        catalog.images.push_back(bitmap.info);
        return maker_ != nullptr;
    }
    void unreadable(uint16_t id, const std::string& why) override {
        if (unreadableAreWarnings_) {
            catalog.warnings.push_back("bitmap " + std::to_string(id) + ": " + why + "; skipped");
        }
        catalog.unreadable.push_back({id, why});
    }
    void warning(const std::string& text) override { catalog.warnings.push_back(text); }
    void named(const LinkedName& name) override { catalog.names.add(name); }
    bool picture(const FoundBitmap& bitmap, std::span<const uint8_t> tables) override {
        maker_->add(bitmap.code, bitmap.info, bitmap.body, tables);
        return true;
    }

private:
    PictureMaker* maker_;
    bool unreadableAreWarnings_;
};

// Makes the one picture asked for.
class SingleExtraction final : public BitmapVisitor {
public:
    SingleExtraction(uint16_t id, ImageKind kind) : id_(id), kind_(kind) {}

    std::optional<Picture> result;
    std::vector<std::string> warnings;

    bool wants(uint16_t id) override { return id == id_; }
    bool found(const FoundBitmap& bitmap) override {
        if (bitmap.info.kind != kind_) {
            throw SwfError("image " + std::to_string(id_) + " is a " + kindWord(bitmap.info.kind) +
                           ", not a " + kindWord(kind_));
        }
        return true;
    }
    void unreadable(uint16_t, const std::string& why) override { throw SwfError(why); }
    void warning(const std::string& text) override {
        if (text == kMissingTablesWarning) { // the one note about this picture
            warnings.push_back(text);
        }
    }
    bool picture(const FoundBitmap& bitmap, std::span<const uint8_t> tables) override {
        Picture made = renderBitmap(bitmap.code, bitmap.body, tables);
        std::string damage = made.damage();
        result.emplace(std::move(made).release()); // the body goes with the walk
        result->setDamage(std::move(damage));
        return false;
    }

private:
    uint16_t id_;
    ImageKind kind_;
};

} // namespace

Catalog readCatalog(const std::string& path) {
    SwfFile file(path);
    return readCatalog(file);
}

Catalog readCatalog(SwfFile& file) {
    Cataloguer cataloguer(nullptr, true);
    cataloguer.catalog.damage = walkBitmaps(file, cataloguer).damage;
    return std::move(cataloguer.catalog);
}

Catalog readCatalogAndMake(SwfFile& file, PictureSink& sink, int workers,
                           bool unreadableAreWarnings) {
    PictureMaker maker(sink, workers);
    Cataloguer cataloguer(&maker, unreadableAreWarnings);
    cataloguer.catalog.damage = walkBitmaps(file, cataloguer).damage;
    maker.finish();
    return std::move(cataloguer.catalog);
}

NamesById readLinkedNames(const std::string& path) {
    SwfFile file(path);
    NamesById names;
    Tag tag;
    try {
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
                      std::vector<std::string>& warnings) {
    SwfFile file(path);
    SingleExtraction extraction(id, kind);
    const WalkEnd end = walkBitmaps(file, extraction);
    if (!extraction.result) {
        if (!end.damage.empty()) {
            throw SwfError(end.damage);
        }
        throw SwfError("there is no image with id " + std::to_string(id));
    }
    warnings.insert(warnings.end(), extraction.warnings.begin(), extraction.warnings.end());
    if (!end.damage.empty()) {
        warnings.push_back(end.damage); // the picture waited for tables the file lost
    }
    return std::move(*extraction.result);
}

} // namespace swf
