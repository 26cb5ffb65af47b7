#pragma once

#include "Bitmap.h"

#include <cstdint>
#include <span>
#include <string>

namespace swf {

// Why a PNG, JPEG or GIF file a movie carries whole (in a DefineBinaryData
// tag) will not decode, found by the same cheap checks as picture data stored
// in bitmap tags ("the embedded PNG is damaged: ..."), or the empty text. A
// GIF is walked record by record to its trailer without decoding its pixels.
std::string pictureFileDamage(ImageKind kind, std::span<const uint8_t> data);

} // namespace swf
