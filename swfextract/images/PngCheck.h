#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace swf {

// What is wrong with a PNG file, or the empty text when nothing is: its
// structure (its signature, every chunk's length and checksum up to IEND, an
// IHDR first that describes a picture, some IDAT), then its image data,
// inflated without keeping it (whatever size the IHDR declares): as many rows
// as the IHDR describes, each with a known filter type, and the stream whole
// with its checksum. Memory is a fixed piece; time is bounded by the data.
// Bytes after IEND are not looked at.
std::string pngDamage(std::span<const uint8_t> png);

} // namespace swf
