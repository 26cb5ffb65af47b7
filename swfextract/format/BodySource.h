#pragma once

#include "FileDescriptor.h"
#include "Limits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace swf {

// The raw bytes of a file, read in large chunks; or bytes already in memory
// (a movie inside a movie), read the same way.
class InputFile {
public:
    explicit InputFile(const std::string& path); // throws SwfError when it cannot be opened
    // The bytes must outlive the InputFile.
    explicit InputFile(std::span<const uint8_t> bytes) : memory_(bytes), size_(bytes.size()) {}

    // Reads up to n bytes; 0 at the end of the file. Throws SwfError on a read error.
    size_t read(uint8_t* out, size_t n);
    uint64_t size() const { return size_; }
    // The descriptor everything is read through (for fstat and pread only);
    // -1 for bytes in memory.
    int descriptor() const { return fd_.get(); }
    // Of bytes in memory: up to n of those not read yet, in place, as if read.
    std::span<const uint8_t> readInPlace(size_t n) {
        const std::span<const uint8_t> taken = memory_.first(std::min(n, memory_.size()));
        memory_ = memory_.subspan(taken.size());
        return taken;
    }
    bool inMemory() const { return !fd_.valid(); }

private:
    FileDescriptor fd_;
    std::span<const uint8_t> memory_;
    uint64_t size_ = 0;
};

// The bytes of an SWF file after its 8-byte header, decompressed.
class BodySource {
public:
    virtual ~BodySource() = default;
    // Reads up to n bytes; 0 only when the data has ended. Throws SwfError when
    // the compressed data is damaged.
    virtual size_t read(uint8_t* out, size_t n) = 0;
    // After the last byte was read: a description of data that follows the
    // compressed stream, or the empty text when there is none.
    virtual std::string trailingData() { return {}; }
};

enum class Compression { None, Zlib, Lzma };

// A source for the body that follows the 8-byte header in `file`.
// `expectedSize` (declared length less the header) bounds the decoder's memory,
// and `limits` the LZMA dictionary it may ask for.
std::unique_ptr<BodySource> makeBodySource(InputFile& file, Compression compression,
                                           uint64_t expectedSize, const Limits& limits);

} // namespace swf
