#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace swf {

// What is wrong with the structure of a PNG file, found cheaply (its
// signature, every chunk's length and checksum up to IEND, an IHDR first that
// describes a picture, some IDAT), or the empty text when nothing is. The
// compressed pixels are not inflated. Bytes after IEND are not looked at.
std::string pngDamage(std::span<const uint8_t> png);

} // namespace swf
