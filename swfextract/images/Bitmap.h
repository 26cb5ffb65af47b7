#pragma once

#include "Limits.h"
#include "Picture.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace swf {

class ImageContext;
class PngRows;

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

// The output file's bytes for a bitmap tag: a JPEG copy (repaired, merged with
// `jpegTables` for DefineBits), the PNG data it holds, or an encoded PNG;
// borrowed from the thread's kept memory or from `body` where it can be (see
// Picture). JPEG and PNG data that will not decode are still given, with the
// picture's damage() saying why; so are a lossless picture's pixels when its
// compressed data is damaged past them (cut short, broken or failing its
// checksum). Throws SwfError when there is nothing to write: the pixels cannot
// be decoded, or the data is no picture at all. Keeps to the run's limits.
Picture renderBitmap(uint16_t code, std::span<const uint8_t> body,
                     std::span<const uint8_t> jpegTables, const ImageContext& context);

// What renderBitmap is estimated to need at most for this bitmap (as
// describeBitmap gave it), in bytes, beside the body and the `tablesSize`
// bytes of JPEG tables it is handed: the samples it decodes, the picture it
// makes and what the decoders hold on the way.
uint64_t renderCost(uint16_t code, std::span<const uint8_t> body, const ImageInfo& info,
                    size_t tablesSize);

struct DecodedSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// Takes a decoded picture's rows, top to bottom.
class RowSink {
public:
    virtual ~RowSink() = default;
    // Before the first row: the picture's full size, and the size and channels
    // (3: RGB; 4: RGBA, straight alpha) of the rows that follow, which are
    // smaller when JPEG data is decoded scaled.
    virtual void start(DecodedSize full, uint32_t width, uint32_t height, int channels) = 0;
    virtual void add(const uint8_t* row) = 0;
};

// Decodes a bitmap tag's pixels and hands its rows to `sink` as they come:
// RGBA when the picture has transparency, RGB otherwise. Lossless pixels are
// inflated and handed on a strip at a time, and JPEG data (and its alpha
// plane) a row at a time, so that they are never held whole; JPEG data without
// an alpha plane is decoded at `jpegEighths` / 8 of its size (see decodeJpeg).
// PNG and GIF data go a row at a time too, unless interlaced: then they are
// decoded whole first, and refused when their RGBA rows would pass
// limits.decoderBytes, as JPEG data that needs more of the decoder (a large
// progressive JPEG keeps all its coefficients) is. Returns the picture's full size.
// Unlike renderBitmap, data that will not decode whole is refused: throws
// SwfError saying why, possibly after some rows were handed on.
DecodedSize decodeBitmapPixels(uint16_t code, std::span<const uint8_t> body,
                               std::span<const uint8_t> jpegTables, unsigned jpegEighths,
                               RowSink& sink, const ImageContext& context);

const char* kindName(ImageKind kind); // "jpeg", "png" or "gif"

} // namespace swf
