#pragma once

#include "Limits.h"

#include <cstdint>
#include <optional>
#include <span>

namespace swf {

class ImageContext;
class PngRows;
class RowsOut;

// Decodes PNG data into `rows`, made here at the picture's size: RGBA with
// straight alpha when the picture has any transparency (an alpha channel or
// a transparent colour), RGB otherwise; 16-bit samples are reduced to 8.
// Throws SwfError when the data will not decode or the picture is larger than
// we decode.
void decodePng(std::span<const uint8_t> png, std::optional<PngRows>& rows,
               const ImageContext& context);

// Decodes PNG data that is not interlaced a row at a time into `out`, in the
// same samples as decodePng (gamma aside), holding one row. Returns false,
// having handed on nothing, for interlaced data, whose rows come in passes.
// Throws SwfError as decodePng does, possibly after some rows were handed on.
bool decodePngRows(std::span<const uint8_t> png, RowsOut& out, const Limits& limits);

} // namespace swf
