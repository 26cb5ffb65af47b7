#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace swf {

// Part of a file mapped into memory, read only: the bytes are read straight
// from the system's file cache, never copied. Only for files that are replaced
// whole and never shortened in place (the cache's), as a file shortened under
// a mapping cannot be read.
class MappedRegion {
public:
    // Nothing when the region lies outside the file or cannot be mapped.
    static std::optional<MappedRegion> map(int fd, uint64_t offset, uint64_t length);

    MappedRegion(MappedRegion&& other) noexcept;
    MappedRegion& operator=(MappedRegion&& other) noexcept;
    MappedRegion(const MappedRegion&) = delete;
    MappedRegion& operator=(const MappedRegion&) = delete;
    ~MappedRegion();

    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    MappedRegion() = default;

    void* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    std::span<const uint8_t> bytes_;
};

} // namespace swf

namespace swf {

// Bytes held either in a mapped region or in memory of their own; `view` is
// the part of them that counts.
struct HeldBytes {
    std::optional<MappedRegion> region;
    std::vector<uint8_t> copy;
    std::span<const uint8_t> view;
};

} // namespace swf
