#include "BitmapTag.h"

#include "ByteOrder.h"
#include "JpegStream.h"
#include "Lossless.h"
#include "Pixels.h"
#include "PngChunks.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace swf {

namespace {

void requireSize(std::span<const uint8_t> body, size_t size) {
    if (body.size() < size) {
        throw SwfError("the bitmap tag is too short (" + std::to_string(body.size()) + " bytes)");
    }
}

// What the GIF decoder holds beside the lines it hands out, at most.
constexpr uint64_t kGifDecoderBytes = uint64_t(64) << 10;

} // namespace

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

bool isTranslucent(AlphaPlane plane) {
    return plane == AlphaPlane::Translucent || plane == AlphaPlane::Damaged;
}

std::string damagedJpeg(const std::string& why) {
    return "the embedded JPEG is damaged: " + why;
}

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
    switch (parts.kind()) {
    case ImageKind::Png:
        info.kind = ImageKind::Png;
        pngSize(parts.image, info);
        break;
    case ImageKind::Gif:
        info.kind = ImageKind::Png;
        gifSize(parts.image, info);
        break;
    case ImageKind::Jpeg: {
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
    switch (parts.kind()) {
    case ImageKind::Png:
        return 0; // written from the body as it is
    case ImageKind::Gif: {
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
    case ImageKind::Jpeg:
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

} // namespace swf
