#pragma once

#include "BodySource.h"
#include "Limits.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace swf {

// Tag codes that hold or serve bitmaps.
enum TagCode : uint16_t {
    kEnd = 0,
    kDefineBits = 6,
    kJpegTables = 8,
    kDefineBitsLossless = 20,
    kDefineBitsJpeg2 = 21,
    kDefineBitsJpeg3 = 35,
    kDefineBitsLossless2 = 36,
    kDefineBitsJpeg4 = 90,
    kDefineBinaryData = 87,
};

bool isBitmapTag(uint16_t code);

// One tag as the reader hands it out. `body` stays valid until the next call
// of SwfFile::next() or SwfFile::skipBody().
struct Tag {
    uint16_t code = 0;
    uint32_t length = 0;
    uint64_t offset = 0;     // of the tag header, counted in the decompressed file
    uint64_t bodyOffset = 0; // of the body, likewise
    std::span<const uint8_t> body;
};

// Reads an SWF file front to back, one tag at a time, holding only a window of
// the decompressed data (and a whole tag when one is asked for).
class SwfFile {
public:
    // Throws SwfError on a bad header. What reads the file and what is made
    // from it keep to `limits`.
    explicit SwfFile(const std::string& path, const Limits& limits);
    // A movie held in memory (that must outlive the SwfFile), such as one inside another.
    explicit SwfFile(std::span<const uint8_t> bytes, const Limits& limits);

    const Limits& limits() const { return limits_; }

    Compression compression() const { return compression_; }
    int version() const { return version_; }
    uint32_t declaredLength() const { return declaredLength_; }
    // The descriptor the file is read through, for telling which file it is.
    int descriptor() const { return file_.descriptor(); }

    // Reads the next tag header. Returns false after the End tag. When `wantBody`
    // says so for the tag's code, its whole body is made available in Tag::body;
    // otherwise the body is skipped. Throws SwfError when the data ends early.
    template <typename WantBody> bool next(Tag& tag, WantBody wantBody) {
        if (!readHeader(tag)) {
            return false;
        }
        if (wantBody(tag.code)) {
            readBody(tag);
        } else {
            skipBody(tag);
        }
        return true;
    }

    // After the End tag: checks that the file holds exactly what its header
    // declares. Returns a description of what is wrong, or the empty text.
    std::string checkRemainder();

    // Lets go of the room a large tag took once the reading has moved past it,
    // so that the file holds no more than its usual window again.
    void releaseSpare();

private:
    void readFileHeader();
    bool readHeader(Tag& tag);
    void readBody(Tag& tag);
    void skipBody(Tag& tag);
    bool ensure(size_t n); // makes n bytes available at the cursor
    size_t available() const { return end_ - begin_; }
    void resizeBuffer(size_t size); // keeps the data from begin_ to end_, moved to the start
    uint64_t position() const { return consumed_ + begin_; }

    Limits limits_;
    InputFile file_;
    std::unique_ptr<BodySource> source_;
    Compression compression_ = Compression::None;
    int version_ = 0;
    uint32_t declaredLength_ = 0;
    uint64_t limit_ = 0;     // decompressed bytes that may be read after the header
    uint64_t delivered_ = 0; // decompressed bytes read from the source so far
    bool sourceEnded_ = false;
    // Not cleared when made: a page is only taken once data is put in it, so a
    // window growing for a large tag never holds the old copy and the whole new one.
    std::unique_ptr<uint8_t[]> buffer_;
    size_t bufferSize_ = 0;
    // The decompressed data: buffer_, or an uncompressed movie in memory read
    // in place (its tag bodies point into it, nothing is copied).
    const uint8_t* data_ = nullptr;
    size_t begin_ = 0;      // cursor in buffer_
    size_t end_ = 0;        // end of valid data in buffer_
    uint64_t consumed_ = 8; // file offset of buffer_[0]
};

} // namespace swf
