/*
 * Reads a whole SWF file through a sliding window. The constructor checks the 8-byte header, picks
 * the decoder and skips the frame header. Each tag is then taken by readHeader, followed by
 * readBody or skipBody, and all three pull bytes through ensure. ensure refills the window from
 * the BodySource but never past limit_. An uncompressed movie already in memory is read in place
 * with sourceEnded_ set, so ensure never refills it. After the End tag, checkRemainder compares
 * what arrived with the declared length.
 */
#include "SwfFile.h"

#include "ByteOrder.h"
#include "SwfError.h"

#include <algorithm>
#include <cstring>

namespace swf {

namespace {

// The usual window size, 1 << 20 bytes. The buffer starts no larger than this and shrinks back to
// it.
constexpr size_t kChunk = 1 << 20;

std::string tagWhere(const Tag& tag) {
    return "tag " + std::to_string(tag.code) + " at offset " + std::to_string(tag.offset);
}

} // namespace

bool isBitmapTag(uint16_t code) {
    switch (code) {
    case kDefineBits:
    case kDefineBitsLossless:
    case kDefineBitsJpeg2:
    case kDefineBitsJpeg3:
    case kDefineBitsLossless2:
    case kDefineBitsJpeg4:
        return true;
    default:
        return false;
    }
}

SwfFile::SwfFile(const std::string& path, const Limits& limits) : limits_(limits), file_(path) {
    readFileHeader();
}

SwfFile::SwfFile(std::span<const uint8_t> bytes, const Limits& limits)
    : limits_(limits), file_(bytes) {
    readFileHeader();
}

void SwfFile::readFileHeader() {
    uint8_t header[8];
    const size_t got = file_.read(header, sizeof header);
    if (got >= 3 && std::memcmp(header, "FWS", 3) == 0) {
        compression_ = Compression::None;
    } else if (got >= 3 && std::memcmp(header, "CWS", 3) == 0) {
        compression_ = Compression::Zlib;
    } else if (got >= 3 && std::memcmp(header, "ZWS", 3) == 0) {
        compression_ = Compression::Lzma;
    } else if (got == 0) {
        throw SwfError("the file is empty");
    } else {
        throw SwfError("not an SWF file (no FWS, CWS or ZWS signature)");
    }
    // The signature is checked first, so a short file with a wrong signature is reported as not an
    // SWF rather than as truncated.
    if (got < sizeof header) {
        throw SwfError("the SWF header is truncated");
    }
    version_ = header[3];
    declaredLength_ = uint32_t(swf_get_le(header + 4, 4));
    if (declaredLength_ < 8) {
        throw SwfError("the header declares a length of " + std::to_string(declaredLength_) +
                       " bytes, less than the header itself");
    }
    // For example, a declared length of 1000 lets at most 992 decompressed body bytes be read.
    limit_ = declaredLength_ - 8;
    source_ = makeBodySource(file_, compression_, limit_, limits_);
    if (compression_ == Compression::None && file_.inMemory()) {
        const std::span<const uint8_t> body = file_.readInPlace(size_t(limit_));
        data_ = body.data();
        end_ = body.size();
        delivered_ = body.size();
        sourceEnded_ = true; // what follows is left in file_, for checkRemainder()
    } else {
        // A small file gets a small window: a limit_ of 992 gives a 993-byte buffer instead of
        // kChunk.
        resizeBuffer(size_t(std::min<uint64_t>(kChunk, limit_ + 1)));
    }

    // The frame header: a bit-packed rectangle, frame rate and frame count.
    if (!ensure(1)) {
        throw SwfError("the data ends before the frame header");
    }
    // The top 5 bits give the width of each of the rectangle's four fields. For example, a first
    // byte 0x78 gives 15-bit fields: 5 + 60 = 65 bits, so 9 bytes, plus 4 for frame rate and
    // count, 13 in all.
    const size_t rectBits = 5 + 4 * size_t(data_[begin_] >> 3);
    const size_t frameHeader = (rectBits + 7) / 8 + 4;
    if (!ensure(frameHeader)) {
        throw SwfError("the data ends inside the frame header");
    }
    begin_ += frameHeader;
}

bool SwfFile::ensure(size_t n) {
    if (available() >= n) {
        return true;
    }
    // This is also set up front for an in-memory uncompressed movie, so its window is never moved
    // or refilled.
    if (sourceEnded_) {
        return false;
    }
    // The unread bytes slide to the front so new data lands after them. consumed_ grows by what
    // was dropped, so position() keeps counting from the file start.
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, available());
        consumed_ += begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    while (end_ < n && !sourceEnded_) {
        // For example, a 1 MiB buffer asked for 5 MiB grows to 2, then 4, then 5 MiB as data
        // actually arrives.
        if (end_ == bufferSize_) {
            // Grow with the data that really arrives, never by what a length claims.
            resizeBuffer(std::min(n, std::max(kChunk, bufferSize_ * 2)));
        }
        // The source is never asked for more than the header allows, so surplus data stays unread
        // for checkRemainder to detect.
        const uint64_t left = limit_ - delivered_;
        const size_t want = size_t(std::min<uint64_t>(bufferSize_ - end_, left));
        const size_t got = want == 0 ? 0 : source_->read(buffer_.get() + end_, want);
        if (got == 0) {
            sourceEnded_ = true;
            break;
        }
        end_ += got;
        delivered_ += got;
    }
    return end_ >= n;
}

bool SwfFile::readHeader(Tag& tag) {
    tag.offset = position();
    tag.body = {};
    if (!ensure(2)) {
        throw SwfError(available() == 0 ? "the data ends without an End tag"
                                        : "the data ends inside a tag header");
    }
    const uint8_t* p = data_ + begin_;
    const uint16_t codeAndLength = uint16_t(swf_get_le(p, 2));
    // The top 10 bits hold the code and the low 6 bits the length. A length of 0x3f means a 4-byte
    // length follows.
    tag.code = codeAndLength >> 6;
    tag.length = codeAndLength & 0x3f;
    size_t headerSize = 2;
    if (tag.length == 0x3f) {
        if (!ensure(6)) {
            throw SwfError("the data ends inside a tag header");
        }
        tag.length = uint32_t(swf_get_le(data_ + begin_ + 2, 4));
        headerSize = 6;
    }
    begin_ += headerSize;
    tag.bodyOffset = tag.offset + headerSize;
    // The End tag's body is not consumed; checkRemainder discards whatever follows it.
    if (tag.code == kEnd) {
        return false;
    }
    return true;
}

void SwfFile::readBody(Tag& tag) {
    // This is checked before ensure, so a huge claimed length never grows the window.
    if (tag.length > limits_.heldTagBytes) {
        throw SwfError(tagWhere(tag) + " is too large (" + std::to_string(tag.length) + " bytes)");
    }
    if (!ensure(tag.length)) {
        throw SwfError(tagWhere(tag) + " runs past the end of the data");
    }
    // The body points into the window, which the next ensure may move or replace. This is why it
    // lasts only until the next tag.
    tag.body = {data_ + begin_, tag.length};
    begin_ += tag.length;
}

void SwfFile::skipBody(Tag& tag) {
    uint64_t left = tag.length;
    while (left > 0) {
        // The window is refilled only when it is empty, so skipping a large tag never grows the
        // buffer.
        if (available() == 0 && !ensure(1)) {
            throw SwfError(tagWhere(tag) + " runs past the end of the data");
        }
        const size_t take = size_t(std::min<uint64_t>(available(), left));
        begin_ += take;
        left -= take;
    }
}

void SwfFile::resizeBuffer(size_t size) {
    // The caller must make sure available() fits in size. ensure only grows the buffer, and
    // releaseSpare checks this before shrinking.
    auto resized = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (buffer_) {
        std::copy_n(buffer_.get() + begin_, available(), resized.get());
    }
    // Dropped bytes move into consumed_, so position() does not change.
    consumed_ += begin_;
    end_ -= begin_;
    begin_ = 0;
    buffer_ = std::move(resized);
    bufferSize_ = size;
    data_ = buffer_.get();
}

void SwfFile::releaseSpare() {
    if (bufferSize_ > kChunk && available() <= kChunk) {
        resizeBuffer(kChunk);
    }
}

std::string SwfFile::checkRemainder() {
    // Everything in the window is discarded, then refilled and discarded again until the source or
    // limit_ runs out.
    begin_ = end_;
    while (ensure(1)) {
        begin_ = end_;
    }
    // For example, a declared length of 1000 with 500 body bytes delivered reports 508.
    if (delivered_ < limit_) {
        return "the header declares " + std::to_string(declaredLength_) +
               " bytes but the file holds " + std::to_string(delivered_ + 8);
    }
    // All of limit_ has arrived, so any further byte from the source means the data runs past its
    // declared length.
    uint8_t probe = 0;
    if (source_->read(&probe, 1) == 1) {
        return "the data is longer than the " + std::to_string(declaredLength_) +
               " bytes its header declares";
    }
    return source_->trailingData();
}

} // namespace swf
