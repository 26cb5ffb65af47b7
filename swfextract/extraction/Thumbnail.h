#pragma once

#include "Bitmap.h"
#include "ToolContext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace swf {

// Largest edge a thumbnail may be asked for.
constexpr uint32_t kMaxThumbnailSize = 65535;

struct Thumbnail {
    std::vector<uint8_t> png; // empty when the file has no picture that decodes
    ImageInfo shown;          // the picture it shows
    uint32_t width = 0;       // of the thumbnail
    uint32_t height = 0;
    // Larger pictures passed over because they do not decode, and damage that
    // ended the reading of the file early: what the user is told beside it.
    std::vector<std::string> warnings;
    // Why there is no thumbnail, when there is none.
    std::string failure;
};

// A PNG of the file's main picture (the one with the most pixels; of equals,
// the first defined; one that will not decode gives way to the next) made to
// fit within `size` x `size`: aspect kept, never enlarged, alpha kept, scaled
// down by area averaging. The file is read once, front to back, and only a
// picture larger than the best one made so far is decoded; JPEG data is
// decoded at the smallest of the decoder's sizes that is still twice the
// thumbnail's. Throws SwfError when the file cannot be read at all.
Thumbnail makeThumbnail(const std::string& path, uint32_t size, const ToolContext& context);

} // namespace swf
