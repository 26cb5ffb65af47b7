#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace swf {

class PngRows;

// Decodes PNG data into `rows`, made here at the picture's size: RGBA with
// straight alpha when the picture has any transparency (an alpha channel or
// a transparent colour), RGB otherwise; 16-bit samples are reduced to 8.
// Throws SwfError when the data will not decode or the picture is larger than
// we decode.
void decodePng(std::span<const uint8_t> png, std::optional<PngRows>& rows);

} // namespace swf
