#include "Thumbnail.h"

#include "BitmapRows.h"
#include "BitmapWalk.h"
#include "PngWriter.h"
#include "ScaleDown.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <optional>

namespace swf {

namespace {

// The JPEG decoder's scale, in eighths, that keeps a picture of `full` at
// least twice the size of `thumbnail` on both sides (or full size).
unsigned jpegEighths(PixelSize full, PixelSize thumbnail) {
    for (unsigned eighths = 1; eighths < 8; ++eighths) {
        const auto scaled = [&](uint32_t side) { return (uint64_t(side) * eighths + 7) / 8; };
        if (scaled(full.width) >= uint64_t(thumbnail.width) * 2 &&
            scaled(full.height) >= uint64_t(thumbnail.height) * 2) {
            return eighths;
        }
    }
    return 8;
}

// A picture's rows scaled down to fit the box as they are decoded, so that
// the picture is never held whole at its own size.
class ScaledRows final : public RowSink {
public:
    ScaledRows(uint32_t box, const ToolContext& context) : box_(box), context_(context) {}
    void start(DecodedSize full, uint32_t width, uint32_t height, int channels) override {
        const PixelSize size = fitWithin(full.width, full.height, box_);
        rows_.emplace(size.width, size.height, channels, context_);
        scaler_.emplace(width, height, channels, *rows_);
    }
    void add(const uint8_t* row) override { scaler_->add(row); }
    PngRows& rows() {
        if (!rows_) {
            throw SwfError("the picture has no rows");
        }
        return *rows_;
    }

private:
    uint32_t box_;
    const ToolContext& context_;
    std::optional<PngRows> rows_;
    std::optional<RowScaler> scaler_;
};

struct Rank {
    uint64_t pixels = 0;
    uint32_t order = 0; // of definition in the file
    bool above(const Rank& other) const {
        return pixels > other.pixels || (pixels == other.pixels && order < other.order);
    }
};

class MainPicture final : public BitmapVisitor {
public:
    MainPicture(uint32_t box, const ToolContext& context)
        : box_(box), context_(context), order_(0x10000, 0) {}

    Thumbnail result;

    bool found(const FoundBitmap& bitmap) override {
        order_[bitmap.info.id] = next_++;
        const uint64_t pixels = uint64_t(bitmap.info.width) * bitmap.info.height;
        // A picture whose data does not say its size is decoded to learn it.
        return pixels == 0 || beatsBest({pixels, order_[bitmap.info.id]});
    }
    void unreadable(uint16_t id, const std::string& why) override {
        passedOver_.push_back({{0, 0}, "image " + std::to_string(id) + ": " + why});
    }
    void warning(const std::string&) override {} // said with the damage it explains
    bool picture(const FoundBitmap& bitmap, std::span<const uint8_t> tables) override {
        const ImageInfo& info = bitmap.info;
        Rank rank{uint64_t(info.width) * info.height, order_[info.id]};
        if (rank.pixels != 0 && !beatsBest(rank)) {
            return true; // a better one came first
        }
        try {
            const PixelSize declared{info.width, info.height};
            const unsigned eighths =
                rank.pixels == 0 ? 8
                                 : jpegEighths(declared, fitWithin(info.width, info.height, box_));
            ScaledRows scaled(box_, context_);
            const DecodedSize full =
                decodeBitmapPixels(bitmap.code, bitmap.body, tables, eighths, scaled, context_);
            rank.pixels = uint64_t(full.width) * full.height;
            if (!beatsBest(rank)) {
                return true;
            }
            PngRows& rows = scaled.rows();
            result.width = rows.width();
            result.height = rows.height();
            result.png = encodePng(rows, pngLevelFor(context_, PngSource::Drawn)).release();
            result.shown = info;
            best_ = rank;
        } catch (const SwfError& error) {
            passedOver_.push_back({rank, "image " + std::to_string(info.id) + ": " + error.what()});
        } catch (const std::bad_alloc&) {
            passedOver_.push_back(
                {rank, "image " + std::to_string(info.id) + ": not enough memory"});
        }
        return true;
    }

    // What the user hears of the pictures that did not decode: those that
    // would have been shown, or, without a thumbnail, the largest of them.
    void finish(const std::string& damage) {
        if (!result.png.empty()) {
            for (const auto& [rank, why] : passedOver_) {
                if (rank.pixels == 0 || rank.above(*best_)) {
                    result.warnings.push_back(why + "; passed over");
                }
            }
            if (!damage.empty()) {
                result.warnings.push_back(damage + "; the pictures before it were looked at");
            }
            return;
        }
        const PassedOver* largest = nullptr;
        for (const PassedOver& candidate : passedOver_) {
            if (!largest || candidate.rank.above(largest->rank)) {
                largest = &candidate;
            }
        }
        result.failure = largest          ? "no picture that decodes (" + largest->why + ")"
                         : damage.empty() ? "the file holds no picture"
                                          : damage;
    }

private:
    struct PassedOver {
        Rank rank;
        std::string why;
    };

    bool beatsBest(const Rank& rank) const { return !best_ || rank.above(*best_); }

    uint32_t box_;
    const ToolContext& context_;
    std::vector<uint32_t> order_; // by image id
    uint32_t next_ = 0;
    std::optional<Rank> best_;
    std::vector<PassedOver> passedOver_;
};

} // namespace

Thumbnail makeThumbnail(const std::string& path, uint32_t size, const ToolContext& context) {
    if (size < 1 || size > kMaxThumbnailSize) {
        throw SwfError("no thumbnail size " + std::to_string(size));
    }
    SwfFile file(path, context.limits());
    MainPicture finder(size, context);
    const WalkEnd end = walkBitmaps(file, finder);
    finder.finish(end.damage);
    return std::move(finder.result);
}

} // namespace swf
