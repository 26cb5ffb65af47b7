#include "Bitmap.h"

#include "ByteOrder.h"
#include "ImageContext.h"
#include "Inflate.h"
#include "JpegStream.h"
#include "KeptBuffer.h"
#include "Pixels.h"
#include "PngCheck.h"
#include "PngChunks.h"
#include "PngDecoder.h"
#include "PngWriter.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace swf {

namespace {

enum class DataKind { Jpeg, Png, Gif };

// What data stored in a JPEG tag is: PNG or GIF by their signatures, else JPEG.
DataKind dataKind(std::span<const uint8_t> data) {
    switch (pictureFileKind(data).value_or(ImageKind::Jpeg)) {
    case ImageKind::Png:
        return DataKind::Png;
    case ImageKind::Gif:
        return DataKind::Gif;
    case ImageKind::Jpeg:
        break;
    }
    return DataKind::Jpeg;
}

// The parts of a DefineBitsJPEG2/3/4 tag.
struct JpegTagParts {
    std::span<const uint8_t> image; // JPEG, PNG or GIF data
    std::span<const uint8_t> alpha; // zlib-compressed alpha plane (JPEG3/4 only)
};

void requireSize(std::span<const uint8_t> body, size_t size) {
    if (body.size() < size) {
        throw SwfError("the bitmap tag is too short (" + std::to_string(body.size()) + " bytes)");
    }
}

JpegTagParts splitJpegTag(uint16_t code, std::span<const uint8_t> body) {
    if (code == kDefineBits || code == kDefineBitsJpeg2) {
        requireSize(body, 2);
        return {body.subspan(2), {}};
    }
    const size_t header = code == kDefineBitsJpeg4 ? 8 : 6;
    requireSize(body, header);
    const uint64_t alphaOffset = uint32_t(swf_get_le(body.data() + 2, 4));
    const auto rest = body.subspan(header);
    if (alphaOffset > rest.size()) {
        throw SwfError("the image data of the bitmap runs past the end of its tag");
    }
    return {rest.first(size_t(alphaOffset)), rest.subspan(size_t(alphaOffset))};
}

void pngSize(std::span<const uint8_t> data, ImageInfo& info) {
    // IHDR is the first chunk: 8-byte signature, length, type, width, height.
    const std::optional<PngChunk> header = pngChunkAt(data, sizeof kPngSignature);
    if (data.size() >= 26 && header->is("IHDR")) {
        info.width = uint32_t(swf_get_be(data.data() + 16, 4));
        info.height = uint32_t(swf_get_be(data.data() + 20, 4));
        const uint8_t colourType = data[25];
        info.alpha = colourType == 4 || colourType == 6;
        // tRNS before the first IDAT also means transparency.
        for (std::optional<PngChunk> chunk = header; chunk;
             chunk = pngChunkAt(data, size_t(chunk->next()))) {
            if (chunk->is("tRNS")) {
                info.alpha = true;
                break;
            }
            if (chunk->is("IDAT") || chunk->length > data.size()) {
                break;
            }
        }
    }
}

void gifSize(std::span<const uint8_t> data, ImageInfo& info) {
    if (data.size() >= 10) {
        info.width = uint16_t(swf_get_le(data.data() + 6, 2));
        info.height = uint16_t(swf_get_le(data.data() + 8, 2));
        info.alpha = true; // the first frame may leave part of the screen transparent
    }
}

// ---- DefineBitsLossless and DefineBitsLossless2 ------------------------------

struct LosslessHeader {
    uint8_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t paletteSize = 0; // entries, format 3 only
    std::span<const uint8_t> data;
};

LosslessHeader readLosslessHeader(std::span<const uint8_t> body) {
    requireSize(body, 7);
    LosslessHeader header;
    header.format = body[2];
    header.width = uint16_t(swf_get_le(body.data() + 3, 2));
    header.height = uint16_t(swf_get_le(body.data() + 5, 2));
    size_t at = 7;
    if (header.format == 3) {
        requireSize(body, 8);
        header.paletteSize = uint32_t(body[7]) + 1;
        at = 8;
    }
    header.data = body.subspan(at);
    return header;
}

// What the GIF decoder holds beside the lines it hands out, at most.
constexpr uint64_t kGifDecoderBytes = uint64_t(64) << 10;

// Inflated pixel data is converted a strip of rows at a time, so that the
// whole inflated picture is never held beside its rows.
constexpr size_t kStripBytes = size_t(512) << 10;

// Where converted rows go: the memory for a strip of them, rows `stride`
// bytes apart, and word when the strip is done.
class StripOut {
public:
    virtual ~StripOut() = default;
    virtual void start(uint32_t width, uint32_t height, int channels) = 0;
    virtual uint8_t* strip(uint32_t first, uint32_t count, size_t& stride) = 0;
    virtual void stripDone(uint32_t /*first*/, uint32_t /*count*/) {}
};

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

// A strip at a time into memory of its own, each row then handed to `sink`.
class IntoSink final : public StripOut {
public:
    explicit IntoSink(RowSink& sink) : sink_(sink) {}
    void start(uint32_t width, uint32_t height, int channels) override {
        rowBytes_ = size_t(width) * size_t(channels);
        sink_.start({width, height}, width, height, channels);
    }
    uint8_t* strip(uint32_t, uint32_t count, size_t& stride) override {
        stride = rowBytes_;
        memory_.resize(rowBytes_ * count);
        return memory_.data();
    }
    void stripDone(uint32_t, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) {
            sink_.add(memory_.data() + i * rowBytes_);
        }
    }

private:
    RowSink& sink_;
    size_t rowBytes_ = 0;
    std::vector<uint8_t> memory_;
};

// Converts `count` rows of inflated pixel data (`stride` bytes apart) into
// the rows at `into`, `intoStride` bytes apart, with premultiplied alpha
// undone on the way. `palette` is the palette of format 3, its alpha already
// undone. `first` is the picture's row the first of them is.
void convertRows(const LosslessHeader& h, bool withAlpha, const uint8_t* palette,
                 const uint8_t* rowsIn, size_t stride, uint8_t* into, size_t intoStride,
                 uint32_t first, uint32_t count) {
    const size_t width = h.width;
    const size_t paletteEntry = withAlpha ? 4 : 3;
    if (h.format == 3) {
        for (uint32_t y = first; y < first + count; ++y) {
            const uint8_t* in = rowsIn + (y - first) * stride;
            uint8_t* o = into + (y - first) * intoStride;
            for (size_t x = 0; x < width; ++x) {
                const uint32_t index = in[x];
                if (index >= h.paletteSize) {
                    throw SwfError("palette index " + std::to_string(index) +
                                   " is past the end of the " + std::to_string(h.paletteSize) +
                                   "-entry palette");
                }
                std::memcpy(o, palette + index * paletteEntry, paletteEntry);
                o += paletteEntry;
            }
        }
    } else if (h.format == 4) {
        for (uint32_t y = first; y < first + count; ++y) {
            const uint8_t* in = rowsIn + (y - first) * stride;
            uint8_t* o = into + (y - first) * intoStride;
            for (size_t x = 0; x < width; ++x) {
                const auto v = unsigned(swf_get_be(in + x * 2, 2));
                for (const unsigned shift : {10u, 5u, 0u}) {
                    const unsigned c = (v >> shift) & 0x1f;
                    *o++ = uint8_t((c << 3) | (c >> 2));
                }
            }
        }
    } else if (withAlpha) { // premultiplied ARGB
        const uint8_t* table = unpremultiplyTable();
        for (uint32_t y = first; y < first + count; ++y) {
            const uint8_t* in = rowsIn + (y - first) * stride;
            uint8_t* o = into + (y - first) * intoStride;
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* p = in + x * 4;
                const uint8_t a = p[0];
                const uint8_t* divided = table + unsigned(a) * 256;
                o[0] = divided[p[1]];
                o[1] = divided[p[2]];
                o[2] = divided[p[3]];
                o[3] = a;
                o += 4;
            }
        }
    } else { // reserved byte, then RGB
        for (uint32_t y = first; y < first + count; ++y) {
            const uint8_t* in = rowsIn + (y - first) * stride;
            uint8_t* o = into + (y - first) * intoStride;
            for (size_t x = 0; x < width; ++x) {
                o[0] = in[x * 4 + 1];
                o[1] = in[x * 4 + 2];
                o[2] = in[x * 4 + 3];
                o += 3;
            }
        }
    }
}

// What is wrong with a lossless picture's compressed data once its pixels are
// decoded: the rest of it is read to its end, so that its end and checksum are
// checked. Empty when nothing is.
std::string damagePastThePixels(Inflater& inflater) {
    const std::string damaged = "the picture's data is damaged: the compressed pixel data ";
    switch (inflater.finish()) {
    case InflateEnd::Complete:
        return {};
    case InflateEnd::Truncated:
        return damaged + "is cut short after the pixels";
    case InflateEnd::Damaged:
        break;
    }
    return damaged +
           (inflater.checksumFailed() ? "fails its checksum" : "is not valid past the pixels");
}

// Inflates the pixels and converts them straight into the rows the PNG
// writer reads. Returns what is wrong with the data past the pixels (see
// damagePastThePixels).
std::string decodeLossless(uint16_t code, std::span<const uint8_t> body, StripOut& out,
                           const ImageContext& context) {
    const LosslessHeader h = readLosslessHeader(body);
    const bool withAlpha = code == kDefineBitsLossless2;
    if (h.format != 3 && h.format != 5 && !(h.format == 4 && !withAlpha)) {
        throw SwfError("the bitmap has an unknown pixel format " + std::to_string(h.format));
    }
    checkDimensions(h.width, h.height, context.limits());
    const size_t width = h.width;
    const size_t height = h.height;
    size_t paletteBytes = 0;
    size_t stride = 0;
    if (h.format == 3) {
        paletteBytes = h.paletteSize * (withAlpha ? 4 : 3);
        stride = (width + 3) & ~size_t(3);
    } else if (h.format == 4) {
        stride = (width * 2 + 3) & ~size_t(3);
    } else {
        stride = width * 4;
    }
    const size_t needed = paletteBytes + stride * height;
    Inflater inflater(h.data);
    size_t got = 0;
    // Fills `into` with the next `size` bytes of pixel data, or says why it cannot.
    const auto read = [&](uint8_t* into, size_t size) {
        const size_t n = inflater.fill({into, size});
        got += n;
        if (n == size) {
            return;
        }
        if (inflater.end() == InflateEnd::Damaged) {
            throw SwfError("the bitmap's compressed pixel data is damaged");
        }
        throw SwfError("the bitmap's pixel data is too short (" + std::to_string(got) + " of " +
                       std::to_string(needed) + " bytes)");
    };

    // The palette with its alpha undone once, rather than every pixel.
    uint8_t palette[256 * 4];
    read(palette, paletteBytes);
    if (withAlpha) {
        unpremultiply({palette, paletteBytes});
    }
    out.start(h.width, h.height, withAlpha ? 4 : 3);
    const size_t stripRows = std::min(height, std::max<size_t>(1, kStripBytes / stride));
    const KeptBuffer strip(KeptBuffer::Inflated, stripRows * stride, context);
    for (size_t first = 0; first < height; first += stripRows) {
        const size_t count = std::min(stripRows, height - first);
        read(strip.data(), count * stride);
        size_t intoStride = 0;
        uint8_t* into = out.strip(uint32_t(first), uint32_t(count), intoStride);
        convertRows(h, withAlpha, palette, strip.data(), stride, into, intoStride, uint32_t(first),
                    uint32_t(count));
        out.stripDone(uint32_t(first), uint32_t(count));
    }
    return damagePastThePixels(inflater);
}

// ---- JPEG with an alpha plane -------------------------------------------------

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
    const uint8_t* table = unpremultiplyTable();
    for (uint32_t y = 0; y < rows.height(); ++y) {
        uint8_t* o = rows.row(y);
        const uint8_t* a = plane.data() + y * width;
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* divided = table + unsigned(a[x]) * 256;
            o[0] = divided[o[0]];
            o[1] = divided[o[1]];
            o[2] = divided[o[2]];
            o[3] = a[x];
            o += 4;
        }
    }
}

std::string damagedJpeg(const std::string& why) {
    return "the embedded JPEG is damaged: " + why;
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

bool isTranslucent(AlphaPlane plane) {
    return plane == AlphaPlane::Translucent || plane == AlphaPlane::Damaged;
}

} // namespace

std::optional<ImageKind> pictureFileKind(std::span<const uint8_t> data) {
    const auto startsWith = [&](std::string_view magic) {
        return data.size() >= magic.size() &&
               std::memcmp(data.data(), magic.data(), magic.size()) == 0;
    };
    if (hasPngSignature(data)) {
        return ImageKind::Png;
    }
    if (startsWith("\xff\xd8\xff")) {
        return ImageKind::Jpeg;
    }
    if (startsWith("GIF87a") || startsWith("GIF89a")) {
        return ImageKind::Gif;
    }
    return std::nullopt;
}

const char* kindName(ImageKind kind) {
    switch (kind) {
    case ImageKind::Jpeg:
        return "jpeg";
    case ImageKind::Png:
        return "png";
    case ImageKind::Gif:
        return "gif";
    }
    return "png";
}

std::optional<uint16_t> bitmapId(std::span<const uint8_t> body) {
    if (body.size() < 2) {
        return std::nullopt;
    }
    return uint16_t(swf_get_le(body.data(), 2));
}

ImageInfo describeBitmap(uint16_t code, std::span<const uint8_t> body, const Limits& limits) {
    requireSize(body, 2);
    ImageInfo info;
    info.id = uint16_t(swf_get_le(body.data(), 2));
    info.tag = code;
    if (code == kDefineBitsLossless || code == kDefineBitsLossless2) {
        const LosslessHeader h = readLosslessHeader(body);
        info.kind = ImageKind::Png;
        info.width = h.width;
        info.height = h.height;
        info.alpha = code == kDefineBitsLossless2;
        info.bytes = body.size() - 2;
        return info;
    }
    const JpegTagParts parts = splitJpegTag(code, body);
    info.bytes = parts.image.size() + parts.alpha.size();
    switch (dataKind(parts.image)) {
    case DataKind::Png:
        info.kind = ImageKind::Png;
        pngSize(parts.image, info);
        break;
    case DataKind::Gif:
        info.kind = ImageKind::Png;
        gifSize(parts.image, info);
        break;
    case DataKind::Jpeg: {
        const JpegSize size = jpegSize(parts.image);
        info.width = size.width;
        info.height = size.height;
        // A picture larger than those made is refused whatever its plane holds.
        const uint64_t area = std::min(uint64_t(size.width) * size.height, limits.pixels);
        info.alpha = isTranslucent(classifyAlphaPlane(parts.alpha, area));
        info.kind = info.alpha ? ImageKind::Png : ImageKind::Jpeg;
        break;
    }
    }
    return info;
}

uint64_t renderCost(uint16_t code, std::span<const uint8_t> body, const ImageInfo& info,
                    size_t tablesSize) {
    uint64_t pixels = uint64_t(info.width) * info.height;
    if (pixels == 0) {
        pixels = uint64_t(body.size()) * 4; // the data does not say: as if it compressed 16 to 1
    }
    if (code == kDefineBitsLossless || code == kDefineBitsLossless2) {
        // The rows, a PNG up to their size, a strip of inflated data.
        const uint64_t rows = pixels * (info.alpha ? 4 : 3) + info.height;
        return rows * 2 + kStripBytes;
    }
    const JpegTagParts parts = splitJpegTag(code, body);
    switch (dataKind(parts.image)) {
    case DataKind::Png:
        return 0; // written from the body as it is
    case DataKind::Gif: {
        // RGBA rows and a PNG up to their size, for the screen (or the first
        // frame, when the screen has no size); a line of the frame; and what
        // the GIF decoder holds (its state, colour tables and code tables).
        const GifFrameSize frame = firstGifFrameSize(parts.image);
        const uint64_t framePixels = uint64_t(frame.width) * frame.height;
        const uint64_t canvas = info.width != 0 && info.height != 0 ? pixels
                                : framePixels != 0                  ? framePixels
                                                                    : pixels;
        return canvas * 8 + frame.width + kGifDecoderBytes;
    }
    case DataKind::Jpeg:
        break;
    }
    const uint64_t joined = parts.image.size() + tablesSize + 4;
    if (info.kind == ImageKind::Jpeg) {
        return joined;
    }
    // The alpha plane, RGBA rows, a PNG up to their size, and what a decoder
    // holds for a progressive JPEG: every coefficient of three full components.
    return joined + pixels * (1 + 4 + 4 + 6);
}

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
    switch (dataKind(parts.image)) {
    case DataKind::Png:
        return embeddedPng(parts.image);
    case DataKind::Gif:
        decodeGif(parts.image, rows, context);
        return encodePng(*rows, pngLevelFor(context, PngSource::Drawn));
    case DataKind::Jpeg:
        break;
    }
    if (code == kDefineBits) {
        return copiedJpeg(rebuildJpegPieces({jpegTables, parts.image}), context,
                          jpegTables.empty() ? " (and the file has no JPEG tables)" : "");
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

namespace {

// A JPEG's rows, each with its alpha samples set into it from the plane,
// inflated a row at a time, and its premultiplied colour undone; then handed on.
class WithAlphaRows final : public JpegRowsOut {
public:
    WithAlphaRows(std::span<const uint8_t> alpha, DecodedSize full, RowSink& sink)
        : plane_(alpha), full_(full), sink_(sink) {}
    void start(uint32_t width, uint32_t height) override {
        row_.resize(size_t(width) * 4);
        samples_.resize(width);
        sink_.start(full_, width, height, 4);
    }
    uint8_t* row(uint32_t) override { return row_.data(); }
    void rowDone(uint32_t y) override {
        if (plane_.fill(samples_) < samples_.size()) {
            throw SwfError("the bitmap's alpha data is damaged or too short (" +
                           std::to_string(uint64_t(y) * samples_.size()) + " of " +
                           std::to_string(uint64_t(full_.width) * full_.height) + " bytes)");
        }
        const uint8_t* table = unpremultiplyTable();
        uint8_t* o = row_.data();
        for (const uint8_t a : samples_) {
            const uint8_t* divided = table + unsigned(a) * 256;
            o[0] = divided[o[0]];
            o[1] = divided[o[1]];
            o[2] = divided[o[2]];
            o[3] = a;
            o += 4;
        }
        sink_.add(row_.data());
    }

private:
    Inflater plane_;
    DecodedSize full_;
    RowSink& sink_;
    std::vector<uint8_t> row_;
    std::vector<uint8_t> samples_;
};

// A JPEG's rows handed on as they are.
class PlainRows final : public JpegRowsOut {
public:
    PlainRows(DecodedSize full, RowSink& sink) : full_(full), sink_(sink) {}
    void start(uint32_t width, uint32_t height) override {
        row_.resize(size_t(width) * 3);
        sink_.start(full_, width, height, 3);
    }
    uint8_t* row(uint32_t) override { return row_.data(); }
    void rowDone(uint32_t) override { sink_.add(row_.data()); }

private:
    DecodedSize full_;
    RowSink& sink_;
    std::vector<uint8_t> row_;
};

// PNG or GIF rows handed on as they are decoded.
class RowsInto final : public RowsOut {
public:
    explicit RowsInto(RowSink& sink) : sink_(sink) {}
    void start(uint32_t width, uint32_t height, int channels) override {
        full = {width, height};
        sink_.start(full, width, height, channels);
    }
    void add(const uint8_t* row) override { sink_.add(row); }
    DecodedSize full;

private:
    RowSink& sink_;
};

// Interlaced data is decoded whole before its rows are handed on: refused,
// like a JPEG that would need too much of the decoder, when its RGBA rows
// would pass what the JPEG decoder may hold.
void checkInterlacedFits(const char* kind, uint64_t width, uint64_t height, const Limits& limits) {
    if (width * height * 4 > limits.decoderBytes) {
        throw SwfError(std::string("decoding the interlaced ") + kind +
                       " data would take more than " + sizeText(limits.decoderBytes));
    }
}

// Rows decoded whole, handed on one by one.
DecodedSize handOn(const PngRows& rows, RowSink& sink) {
    const DecodedSize size{rows.width(), rows.height()};
    sink.start(size, size.width, size.height, rows.channels());
    for (uint32_t y = 0; y < rows.height(); ++y) {
        sink.add(rows.row(y));
    }
    return size;
}

} // namespace

DecodedSize decodeBitmapPixels(uint16_t code, std::span<const uint8_t> body,
                               std::span<const uint8_t> jpegTables, unsigned jpegEighths,
                               RowSink& sink, const ImageContext& context) {
    const Limits& limits = context.limits();
    if (code == kDefineBitsLossless || code == kDefineBitsLossless2) {
        IntoSink into(sink);
        const std::string damage = decodeLossless(code, body, into, context);
        if (!damage.empty()) {
            throw SwfError(damage);
        }
        const LosslessHeader h = readLosslessHeader(body);
        return {h.width, h.height};
    }
    const JpegTagParts parts = splitJpegTag(code, body);
    if (parts.image.empty()) {
        throw SwfError("the bitmap holds no image data");
    }
    std::optional<PngRows> rows;
    switch (dataKind(parts.image)) {
    case DataKind::Png: {
        RowsInto out(sink);
        if (decodePngRows(parts.image, out, limits)) {
            return out.full;
        }
        ImageInfo declared;
        pngSize(parts.image, declared);
        checkInterlacedFits("PNG", declared.width, declared.height, limits);
        decodePng(parts.image, rows, context); // interlaced
        return handOn(*rows, sink);
    }
    case DataKind::Gif: {
        RowsInto out(sink);
        if (decodeGifRows(parts.image, out, limits)) {
            return out.full;
        }
        ImageInfo screen; // the decoder holds the screen, or the frame when larger
        gifSize(parts.image, screen);
        const GifFrameSize frame = firstGifFrameSize(parts.image);
        checkInterlacedFits("GIF", std::max(screen.width, frame.width),
                            std::max(screen.height, frame.height), limits);
        decodeGif(parts.image, rows, context); // interlaced
        return handOn(*rows, sink);
    }
    case DataKind::Jpeg:
        break;
    }
    const bool tablesApart = code == kDefineBits;
    const JpegPieces jpeg = tablesApart ? rebuildJpegPieces({jpegTables, parts.image})
                                        : rebuildJpegPieces({parts.image});
    if (!jpeg.damage.empty()) {
        throw SwfError(damagedJpeg(jpeg.damage + (tablesApart && jpegTables.empty()
                                                      ? " (and the file has no JPEG tables)"
                                                      : "")));
    }
    const JpegSize size = jpegSize(jpeg.head);
    checkDimensions(size.width, size.height, limits);
    const DecodedSize full{size.width, size.height};
    const uint64_t area = uint64_t(size.width) * size.height;
    const bool translucent = !tablesApart && isTranslucent(classifyAlphaPlane(parts.alpha, area));
    const KeptBuffer joined(KeptBuffer::Jpeg, jpeg.size(), context);
    jpeg.copyTo(joined.data());
    if (translucent) {
        // The alpha plane is for the full size, so the colour is decoded at it too.
        WithAlphaRows out(parts.alpha, full, sink);
        decodeJpegRows({joined.data(), jpeg.size()}, 4, 8, limits.decoderBytes, out, limits);
    } else {
        PlainRows out(full, sink);
        decodeJpegRows({joined.data(), jpeg.size()}, 3, jpegEighths, limits.decoderBytes, out,
                       limits);
    }
    return full;
}

} // namespace swf
