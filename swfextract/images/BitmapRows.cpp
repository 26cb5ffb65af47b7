#include "BitmapRows.h"

#include "BitmapTag.h"
#include "ImageContext.h"
#include "Inflate.h"
#include "JpegStream.h"
#include "KeptBuffer.h"
#include "Lossless.h"
#include "Pixels.h"
#include "PngDecoder.h"
#include "PngWriter.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace swf {

namespace {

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
        unpremultiplyWithAlpha(row_.data(), samples_.data(), samples_.size());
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
    switch (parts.kind()) {
    case ImageKind::Png: {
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
    case ImageKind::Gif: {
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
    case ImageKind::Jpeg:
        break;
    }
    const bool tablesApart = code == kDefineBits;
    const JpegPieces jpeg = tablesApart ? rebuildJpegPieces({jpegTables, parts.image})
                                        : rebuildJpegPieces({parts.image});
    if (!jpeg.damage.empty()) {
        throw SwfError(damagedJpeg(jpeg.damage +
                                   (tablesApart && jpegTables.empty() ? kNoJpegTablesNote : "")));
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
