#pragma once

#include "BitmapTag.h"
#include "Picture.h"

#include <cstdint>
#include <span>

namespace swf {

class ImageContext;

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

} // namespace swf
