#pragma once

#include "Inflate.h"
#include "Limits.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace swf {

enum class ImageKind { Jpeg, Png, Gif }; // GIF only as a file a movie carries whole

// The kind of picture file `data` is, by its first bytes: PNG and GIF by their
// signatures, JPEG by its start of image and the marker after it; nothing
// when it is none of them.
std::optional<ImageKind> pictureFileKind(std::span<const uint8_t> data);

// What the listing says about one bitmap.
struct ImageInfo {
    uint16_t id = 0;
    ImageKind kind = ImageKind::Jpeg;
    uint16_t tag = 0;
    uint32_t width = 0; // 0 when the data does not say
    uint32_t height = 0;
    bool alpha = false;
    uint64_t bytes = 0; // size of the image data stored in the tag
    // For a picture inside movies held in DefineBinaryData tags: their ids,
    // outermost first. A picture that is such a tag's data whole has tag 87,
    // the tag's id and the movies around that tag here.
    std::vector<uint16_t> container;
};

// The character id of a bitmap tag, or nothing when the tag is too short.
std::optional<uint16_t> bitmapId(std::span<const uint8_t> body);

// Describes a bitmap tag (code and whole body) for the listing. Cheap: the
// pixels are not decoded; only an alpha plane is inflated as far as needed to
// tell whether it is opaque. Throws SwfError when the tag is too short.
ImageInfo describeBitmap(uint16_t code, std::span<const uint8_t> body, const Limits& limits);

// What renderBitmap is estimated to need at most for this bitmap (as
// describeBitmap gave it), in bytes, beside the body and the `tablesSize`
// bytes of JPEG tables it is handed: the samples it decodes, the picture it
// makes and what the decoders hold on the way.
uint64_t renderCost(uint16_t code, std::span<const uint8_t> body, const ImageInfo& info,
                    size_t tablesSize);

const char* kindName(ImageKind kind); // "jpeg", "png" or "gif"

// ---- How the bitmap tags lay out their data, for those that decode it ----------

// The parts of a DefineBits and DefineBitsJPEG2/3/4 tag.
struct JpegTagParts {
    std::span<const uint8_t> image; // JPEG, PNG or GIF data
    std::span<const uint8_t> alpha; // zlib-compressed alpha plane (JPEG3/4 only)
    // What the image data is: PNG or GIF by their signatures, else JPEG.
    ImageKind kind() const { return pictureFileKind(image).value_or(ImageKind::Jpeg); }
};
// Throws SwfError when the tag is too short for its header or its alpha
// plane's offset runs past its end.
JpegTagParts splitJpegTag(uint16_t code, std::span<const uint8_t> body);

// The size and transparency PNG or GIF data declares in its header, set in
// `info`; left as they are when the data is too short to say.
void pngSize(std::span<const uint8_t> data, ImageInfo& info);
void gifSize(std::span<const uint8_t> data, ImageInfo& info);

// The header of a DefineBitsLossless or DefineBitsLossless2 tag.
struct LosslessHeader {
    uint8_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t paletteSize = 0; // entries, format 3 only
    std::span<const uint8_t> data;
};
// Throws SwfError when the tag is too short for it.
LosslessHeader readLosslessHeader(std::span<const uint8_t> body);

// Whether an alpha plane makes its picture a PNG rather than a JPEG copy.
bool isTranslucent(AlphaPlane plane);

// The damage of a JPEG bitmap, as every way of making it says it.
std::string damagedJpeg(const std::string& why);
// Said after it when a DefineBits picture's file has no JPEG tables.
constexpr const char* kNoJpegTablesNote = " (and the file has no JPEG tables)";

} // namespace swf
