#include "Bitmap.h"

#include "ImageContext.h"
#include "Inflate.h"
#include "JpegStream.h"
#include "KeptBuffer.h"
#include "Lossless.h"
#include "Pixels.h"
#include "PngCheck.h"
#include "PngWriter.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <optional>
#include <vector>

namespace swf {

namespace {

// Straight into the rows the PNG writer reads.
class IntoPngRows final : public StripOut {
public:
    IntoPngRows(std::optional<PngRows>& rows, const ImageContext& context)
        : rows_(rows), context_(context) {}
    void start(uint32_t width, uint32_t height, int channels) override {
        rows_.emplace(width, height, channels, context_);
    }
    uint8_t* strip(uint32_t first, uint32_t, size_t& stride) override {
        stride = rows_->rowBytes() + 1; // the next row's filter byte between
        return rows_->row(first);
    }

private:
    std::optional<PngRows>& rows_;
    const ImageContext& context_;
};

// The JPEG decoded straight into RGBA rows, the alpha plane (already inflated:
// `plane`, for the frame size the JPEG's header gave) set into them and the
// premultiplied colour undone.
void combineJpegAndAlpha(const JpegPieces& jpeg, std::span<const uint8_t> alpha,
                         std::span<const uint8_t> plane, std::optional<PngRows>& out,
                         const ImageContext& context) {
    {
        const KeptBuffer joined(KeptBuffer::Jpeg, jpeg.size(), context);
        jpeg.copyTo(joined.data());
        decodeJpeg({joined.data(), jpeg.size()}, 4, out, 8, context);
    }
    PngRows& rows = *out;
    const size_t width = rows.width();
    const size_t count = width * rows.height();
    InflateEnd end = InflateEnd::Complete;
    std::vector<uint8_t> otherPlane;
    if (plane.size() != count) { // inflated for a frame size other than the one decoded
        otherPlane = inflateBounded(alpha, count, end);
        plane = otherPlane;
    }
    if (end == InflateEnd::Damaged || plane.size() < count) {
        throw SwfError("the bitmap's alpha data is damaged or too short (" +
                       std::to_string(plane.size()) + " of " + std::to_string(count) + " bytes)");
    }
    for (uint32_t y = 0; y < rows.height(); ++y) {
        unpremultiplyWithAlpha(rows.row(y), plane.data() + y * width, width);
    }
}

// A JPEG copy's bytes, joined in the thread's kept memory; refused when the
// size its frame header gives is too large. What keeps it from decoding goes
// with it, with `note` after.
Picture copiedJpeg(const JpegPieces& jpeg, const ImageContext& context,
                   const std::string& note = {}) {
    const JpegSize size = jpegSize(jpeg.head);
    if (size.width != 0 && size.height != 0) {
        checkDimensions(size.width, size.height, context.limits());
    }
    const KeptBuffer joined(KeptBuffer::Packed, jpeg.size(), context);
    jpeg.copyTo(joined.data());
    Picture picture =
        joined.kept() ? Picture::borrowed({joined.data(), jpeg.size()}) : Picture(jpeg.joined());
    if (!jpeg.damage.empty()) {
        picture.setDamage(damagedJpeg(jpeg.damage + note));
    }
    return picture;
}

// Embedded PNG data as it is, with what keeps it from decoding.
Picture embeddedPng(std::span<const uint8_t> png) {
    Picture picture = Picture::borrowed(png);
    const std::string why = pngDamage(png);
    if (!why.empty()) {
        picture.setDamage("the embedded PNG is damaged: " + why);
    }
    return picture;
}

} // namespace

Picture renderBitmap(uint16_t code, std::span<const uint8_t> body,
                     std::span<const uint8_t> jpegTables, const ImageContext& context) {
    const Limits& limits = context.limits();
    std::optional<PngRows> rows;
    if (code == kDefineBitsLossless || code == kDefineBitsLossless2) {
        IntoPngRows into(rows, context);
        const std::string damage = decodeLossless(code, body, into, context);
        Picture picture = encodePng(*rows, pngLevelFor(context, PngSource::Drawn));
        picture.setDamage(damage); // the pixels are written all the same
        return picture;
    }
    const JpegTagParts parts = splitJpegTag(code, body);
    if (parts.image.empty()) {
        throw SwfError("the bitmap holds no image data");
    }
    switch (parts.kind()) {
    case ImageKind::Png:
        return embeddedPng(parts.image);
    case ImageKind::Gif:
        decodeGif(parts.image, rows, context);
        return encodePng(*rows, pngLevelFor(context, PngSource::Drawn));
    case ImageKind::Jpeg:
        break;
    }
    if (code == kDefineBits) {
        return copiedJpeg(rebuildJpegPieces({jpegTables, parts.image}), context,
                          jpegTables.empty() ? kNoJpegTablesNote : "");
    }
    // The alpha plane is inflated once: to tell a JPEG copy from a PNG, and
    // for the PNG's alpha samples.
    const JpegSize size = jpegSize(parts.image);
    const uint64_t area = uint64_t(size.width) * size.height;
    const size_t keep = area <= limits.pixels ? size_t(area) : 0;
    const KeptBuffer plane(KeptBuffer::Alpha, keep, context);
    size_t planeSize = 0;
    const AlphaPlane alpha = inflateAlphaPlane(parts.alpha, {plane.data(), keep}, planeSize);
    const JpegPieces jpeg = rebuildJpegPieces({parts.image});
    if (!isTranslucent(alpha)) {
        return copiedJpeg(jpeg, context);
    }
    combineJpegAndAlpha(jpeg, parts.alpha, {plane.data(), planeSize}, rows, context);
    Picture picture = encodePng(*rows, pngLevelFor(context, PngSource::Photo));
    if (!jpeg.damage.empty()) { // decoded as far as it goes: said so
        picture.setDamage(damagedJpeg(jpeg.damage));
    }
    return picture;
}

} // namespace swf
