#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace swf {

// Rebuilds JPEG data as stored in SWF tags into one valid JPEG stream: one SOI,
// every segment of the input in order, the entropy-coded data untouched, one EOI.
// Repairs what real files hold: an FF D9 FF D8 (or FF D8 FF D9) pair in front,
// tables and image stored as two complete streams, repeated SOI markers, a
// missing final EOI. Markers are only looked for between segments, so bytes
// inside a segment are never changed. `parts` are joined in order (tables
// first, then the image). The stream is given as pieces of the input (and of
// constant SOI and EOI markers) to be written one after another, so that the
// data is not copied on the way. Throws SwfError when the data is not JPEG.
// What would keep a decoder from reading the stream is told in `damage`.
struct JpegPieces {
    std::vector<std::span<const uint8_t>> pieces;
    // The stream up to the start of its first scan: all its frame header needs.
    std::vector<uint8_t> head;
    // Why the stream will not decode (tables, frame or scan headers missing,
    // malformed or cut short), or the empty text.
    std::string damage;

    size_t size() const;             // of the whole stream
    void copyTo(uint8_t* out) const; // writes size() bytes
    std::vector<uint8_t> joined() const;
};
JpegPieces rebuildJpegPieces(std::initializer_list<std::span<const uint8_t>> parts);

struct JpegSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// Width and height from the first frame header; zeros when there is none.
JpegSize jpegSize(std::span<const uint8_t> data);

} // namespace swf
