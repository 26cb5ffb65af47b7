#pragma once

#include "Bitmap.h"
#include "NamesById.h"
#include "ToolContext.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace swf {

struct ExtractAllResult {
    std::vector<std::string> failures; // one line per image or reason that failed
    std::vector<std::string> warnings;
    NamesById names; // the file's linked names
};

// Writes every image of the file into `folder` in one pass over the file, named
// base name, "_", id and ".jpg" or ".png" (the base name is the file's name
// without its last extension). Pictures are made on `workers` threads while
// the file is read, with bounded memory. Throws SwfError when the file cannot
// be read at all. The reading and the pictures keep to the run's limits.
ExtractAllResult extractAll(const std::string& path, const std::string& folder, int workers,
                            const ToolContext& context);

// Puts one made picture where it belongs; called from several threads at once.
// Throws SwfError when it cannot, which makes that image a failure.
using PictureWriter = std::function<void(const ImageInfo&, std::span<const uint8_t>)>;

// The same with every picture handed to `write`. A picture whose embedded data
// will not decode is still handed on, and is a failure too, saying why.
// With `nested`, also the pictures of movies inside the file's DefineBinaryData
// tags and the picture files such tags hold (see pictureName); a movie inside
// that is refused or damaged is a failure, the file's other pictures written.
ExtractAllResult extractAll(const std::string& path, const PictureWriter& write, int workers,
                            bool nested, const ToolContext& context);

// The file's name without its folder and its last extension.
std::string baseNameOf(const std::string& path);

// BASE_ID.jpg or BASE_ID.png; for a picture inside movies in DefineBinaryData
// tags, BASE_binID1_..._ID.ext after their ids; for the picture file such a tag
// holds, BASE_binID1_..._binID.png, .jpg or .gif.
std::string pictureName(const std::string& base, const ImageInfo& image);

// BASE_ID_NAME.jpg or .png after the first of `names` that makes a file name
// (see safeNamePart), else BASE_ID.jpg or .png.
std::string pictureName(const std::string& base, const ImageInfo& image,
                        const std::vector<std::string>& names);

// A linked name made fit to be part of a file name: '/', NUL and the other
// control characters become '_', as does a leading '.', and it is cut on a
// character boundary to at most `room` bytes (and never more than 100). Empty
// when nothing of it is left.
std::string safeNamePart(const std::string& name, size_t room);

} // namespace swf
