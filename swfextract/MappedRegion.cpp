/*
 * Maps a byte range of an open file read-only with mmap, hands it out as a span, and unmaps it in
 * the destructor. A moved-from region owns nothing, so exactly one object unmaps each mapping.
 */
#include "MappedRegion.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace swf {

std::optional<MappedRegion> MappedRegion::map(int fd, uint64_t offset, uint64_t length) {
    struct stat st {};
    // The bound is tested as length > size − offset so that offset + length cannot overflow; the
    // range must lie wholly inside the file's current size.
    if (fd < 0 || ::fstat(fd, &st) != 0 || offset > uint64_t(st.st_size) ||
        length > uint64_t(st.st_size) - offset) {
        return std::nullopt;
    }
    MappedRegion region;
    // A zero-length region maps nothing, since mmap rejects a zero length, and it yields an empty
    // span.
    if (length == 0) {
        return region;
    }
    const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    // mmap needs a page-aligned file offset. With 4096-byte pages, offset 10000 maps from 8192,
    // the mapping is 1808 + length bytes long, and the span starts 1808 bytes in.
    const uint64_t start = offset / page * page;
    region.mappingSize_ = size_t(offset - start + length);
    // Populated at once: one call instead of a fault per page.
    void* mapping = ::mmap(nullptr, region.mappingSize_, PROT_READ, MAP_SHARED | MAP_POPULATE, fd,
                           off_t(start));
    if (mapping == MAP_FAILED) {
        return std::nullopt;
    }
    region.mapping_ = mapping;
    region.bytes_ = {static_cast<const uint8_t*>(mapping) + (offset - start), size_t(length)};
    return region;
}

MappedRegion::MappedRegion(MappedRegion&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)), bytes_(std::exchange(other.bytes_, {})) {}

MappedRegion& MappedRegion::operator=(MappedRegion&& other) noexcept {
    if (this != &other) {
        if (mapping_) {
            ::munmap(mapping_, mappingSize_);
        }
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
        bytes_ = std::exchange(other.bytes_, {});
    }
    return *this;
}

MappedRegion::~MappedRegion() {
    if (mapping_) {
        ::munmap(mapping_, mappingSize_);
    }
}

} // namespace swf
