#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace swf {

// What becomes of a device, FIFO or socket already at the name written.
enum class AtSpecialFile {
    WriteInto, // written into as it is, never replaced (opening a FIFO waits for its reader)
    Replace,   // replaced like any other file (the files of a private folder)
};

// Writes `data` to `path` whole or not at all: the bytes go to an unnamed or
// temporary file in the same folder, which then takes the name in one step.
// A failing or killed run leaves no partial file under `path`. A folder at
// `path` is refused; a device or FIFO there is written into, as it is; a link
// there is replaced, never followed.
// Throws SwfError when the file cannot be written.
void writeFileAtomically(const std::string& path, std::span<const uint8_t> data);
// The same for data in pieces, written one after another.
void writeFileAtomically(const std::string& path, std::span<const std::span<const uint8_t>> pieces);
// The same with `name` taken relative to the open folder `folderFd` (or to the
// working folder for AT_FDCWD) and the new file created with `mode`.
void writeFileAtomically(int folderFd, const std::string& name,
                         std::span<const std::span<const uint8_t>> pieces, mode_t mode,
                         AtSpecialFile special = AtSpecialFile::WriteInto);
// The same for the one output file the user named: a link at `path` to a
// device or FIFO (/dev/stdout, say) leads to it, and it is written into.
void writeNamedOutput(const std::string& path, std::span<const uint8_t> data);

// A temporary name beside `leaf` in its folder: ".LEAF.RANDOM~", the leaf cut
// to stay within the longest file name.
std::string temporaryNameFor(const std::string& leaf);

} // namespace swf
