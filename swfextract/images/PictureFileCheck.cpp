/*
 * Finds why a whole PNG, JPEG or GIF file will not decode, without decoding its pixels. PNG goes
 * to pngDamage. JPEG goes to rebuildJpegPieces, and either the damage text it returns or the
 * message of a thrown SwfError is taken. GIF is walked record by record with giflib.
 * pictureFileDamage puts a phrase naming the kind before any non-empty reason and returns empty
 * text otherwise.
 */
#include "PictureFileCheck.h"

#include "GifMemory.h"
#include "JpegStream.h"
#include "PngCheck.h"
#include "SwfError.h"

#include <algorithm>
#include <gif_lib.h>
#include <memory>

namespace swf {

namespace {

// Skips the data sub-blocks that follow an image descriptor or an extension.
bool skipBlocks(GifFileType* gif, GifByteType* block, bool code) {
    // The loop ends when giflib hands back a null block, which marks the last sub-block. `code`
    // picks the reader for raster data or for extension data, matching how the first block was
    // read.
    while (block != nullptr) {
        if ((code ? DGifGetCodeNext(gif, &block) : DGifGetExtensionNext(gif, &block)) ==
            GIF_ERROR) {
            return false;
        }
    }
    return true;
}

// The records of a GIF file, read to the trailer: the raster data is skipped
// as it is stored, never decoded.
std::string gifDamage(std::span<const uint8_t> data) {
    GifMemory input{data};
    int error = 0;
    const GifFile gif = openGifMemory(input, error);
    if (!gif) {
        return GifErrorString(error);
    }
    int pictures = 0;
    // Starting from UNDEFINED_RECORD_TYPE makes the loop run at least once. It stops only after
    // the trailer record, so data cut short before the trailer fails in a read below and giflib's
    // error is returned.
    for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != TERMINATE_RECORD_TYPE;) {
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            return GifErrorString(gif->Error);
        }
        GifByteType* block = nullptr;
        int value = 0;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR ||
                DGifGetCode(gif.get(), &value, &block) == GIF_ERROR ||
                !skipBlocks(gif.get(), block, true)) {
                return GifErrorString(gif->Error);
            }
            ++pictures;
        } else if (type == EXTENSION_RECORD_TYPE) {
            if (DGifGetExtension(gif.get(), &value, &block) == GIF_ERROR ||
                !skipBlocks(gif.get(), block, false)) {
                return GifErrorString(gif->Error);
            }
        }
    }
    // A file that reads cleanly record by record but holds no image descriptor, such as only
    // extensions and a trailer, is still reported as damaged.
    return pictures == 0 ? "it holds no picture" : "";
}

std::string jpegDamage(std::span<const uint8_t> data) {
    try {
        // Only SwfError is caught and turned into the reason; any other exception leaves this
        // function.
        return rebuildJpegPieces({data}).damage;
    } catch (const SwfError& error) {
        return error.what();
    }
}

} // namespace

std::string pictureFileDamage(ImageKind kind, std::span<const uint8_t> data) {
    switch (kind) {
    case ImageKind::Png:
        if (std::string why = pngDamage(data); !why.empty()) {
            return "the embedded PNG is damaged: " + why;
        }
        return {};
    case ImageKind::Jpeg:
        if (std::string why = jpegDamage(data); !why.empty()) {
            return "the embedded JPEG is damaged: " + why;
        }
        return {};
    case ImageKind::Gif:
        if (std::string why = gifDamage(data); !why.empty()) {
            return "the embedded GIF is damaged: " + why;
        }
        return {};
    }
    // Reached only for a kind value outside the three cases, which is reported as undamaged.
    return {};
}

} // namespace swf
