#include "SourceIdentity.h"

#include "FileDescriptor.h"

#include <algorithm>
#include <libdeflate.h>
#include <sys/stat.h>

namespace swf {

namespace {

constexpr uint64_t kSampled = 64 * 1024;

// The CRC of `size` bytes at `offset`, read in small pieces: the tool runs once
// per picture, and a fresh buffer of the whole size would cost more in page
// faults than the reading itself.
std::optional<uint32_t> checksumOf(int fd, uint64_t offset, uint64_t size) {
    uint8_t piece[16 * 1024];
    uint32_t crc = 0;
    while (size > 0) {
        const size_t n = size_t(std::min<uint64_t>(size, sizeof piece));
        if (!readAt(fd, piece, n, offset)) {
            return std::nullopt;
        }
        crc = libdeflate_crc32(crc, piece, n);
        offset += n;
        size -= n;
    }
    return crc;
}

} // namespace

std::optional<SourceIdentity> SourceIdentity::of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    SourceIdentity identity;
    identity.device = uint64_t(st.st_dev);
    identity.inode = uint64_t(st.st_ino);
    identity.size = uint64_t(st.st_size);
    identity.modifiedSeconds = int64_t(st.st_mtim.tv_sec);
    identity.modifiedNanoseconds = uint32_t(st.st_mtim.tv_nsec);
    identity.changedSeconds = int64_t(st.st_ctim.tv_sec);
    identity.changedNanoseconds = uint32_t(st.st_ctim.tv_nsec);
    const uint64_t sampled = std::min(kSampled, identity.size);
    const std::optional<uint32_t> head = checksumOf(fd, 0, sampled);
    const std::optional<uint32_t> tail = checksumOf(fd, identity.size - sampled, sampled);
    if (!head || !tail) {
        return std::nullopt;
    }
    identity.headChecksum = *head;
    identity.tailChecksum = *tail;
    return identity;
}

} // namespace swf
