#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace swf {

// Every bound the tool keeps to, in one place. A run holds its limits in its
// context (ToolContext), a reading is given them with the file (SwfFile), and
// each layer hands them on to what enforces them: the tag reader, the
// decoders, the kept buffers, the memory budget, the nested reading, the
// manifest reader and the run folder. The tool runs with these defaults;
// tests lower them to reach a bound with a small file.
struct Limits {
    // Reading the file (format/).
    // The largest tag body held in memory, in bytes; a larger tag that must
    // be read whole is refused.
    uint32_t heldTagBytes = uint32_t(1) << 30;
    // The largest LZMA dictionary a compressed file may ask for, in bytes.
    uint32_t lzmaDictionaryBytes = uint32_t(1) << 30;

    // Decoding pictures (images/).
    // The largest picture decoded or made, in pixels (width x height).
    uint64_t pixels = uint64_t(1) << 27;
    // What a decoder may hold of its own for a picture decoded a row at a
    // time, in bytes: the JPEG decoder's memory, and the rows of interlaced
    // PNG or GIF data decoded whole before they are scaled.
    size_t decoderBytes = size_t(40) << 20;
    // The largest buffer a thread keeps from one picture to the next, in
    // bytes (a picture's rows, a PNG file made); the buffers for an alpha
    // plane and a JPEG to decode keep a quarter of it. A larger buffer is the
    // picture's own, freed after it.
    size_t keptBufferBytes = size_t(64) << 20;
    // What the threads of a run keep together, at most, in bytes.
    size_t keptTotalBytes = size_t(256) << 20;

    // Making pictures (extraction/): the two budgets are the run's
    // MemoryBudget's, shared by every thread of the run and by no other run.
    // The memory the pictures being made at once may take together, by their
    // estimated need, in bytes; a picture that needs more is made alone.
    uint64_t pictureBytes = uint64_t(512) << 20;
    // The memory the movies inside files being read at once may hold
    // together (DefineBinaryData read whole, and what they decompress to), in
    // bytes; one reading that needs more holds it alone.
    uint64_t heldMovieBytes = uint64_t(1) << 30;
    // How many movies inside movies are read: the next level is refused.
    size_t nesting = 4;
    // What the movies inside one file may decompress to together, by their
    // headers, in bytes.
    uint64_t nestedBytes = uint64_t(1) << 30;

    // Preparing pictures for later calls (prepare/).
    // The free space an entry must leave the run folder's file system at the
    // least, in bytes (beside a quarter of its size).
    uint64_t runFolderMinimumFree = uint64_t(64) << 20;

    // The run over many files (archive/).
    // The longest manifest line read back, in bytes: longer than any line
    // the manifest writes (three paths in full and in hex, or every reason a
    // file failed), so that another file is not read in whole.
    size_t manifestLineBytes = size_t(16) << 20;
};

// A size as the tool's messages give it: "40 MiB", "1 GiB", else in bytes.
inline std::string sizeText(uint64_t bytes) {
    if (bytes != 0 && bytes % (uint64_t(1) << 30) == 0) {
        return std::to_string(bytes >> 30) + " GiB";
    }
    if (bytes != 0 && bytes % (uint64_t(1) << 20) == 0) {
        return std::to_string(bytes >> 20) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

} // namespace swf
