#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace swf {

// Writes `data` to `path` whole or not at all: the bytes go to an unnamed or
// temporary file in the same folder, which then replaces `path` in one rename.
// A failing or killed run leaves no partial file under `path`.
// Throws SwfError when the file cannot be written.
void writeFileAtomically(const std::string& path, std::span<const uint8_t> data);
// The same for data in pieces, written one after another.
void writeFileAtomically(const std::string& path, std::span<const std::span<const uint8_t>> pieces);

// A random number for temporary file names (the kernel's generator; cheap, and
// safe from several threads).
uint64_t randomForNames();

} // namespace swf
