#include "SourceIdentity.h"

#include "FileDescriptor.h"

#include <algorithm>
#include <libdeflate.h>
#include <sys/stat.h>
#include <vector>

namespace swf {

namespace {

constexpr uint64_t kSampled = 64 * 1024;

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
    std::vector<uint8_t> block(size_t(sampled), 0);
    if (!readAt(fd, block.data(), block.size(), 0)) {
        return std::nullopt;
    }
    identity.headChecksum = libdeflate_crc32(0, block.data(), block.size());
    if (!readAt(fd, block.data(), block.size(), identity.size - sampled)) {
        return std::nullopt;
    }
    identity.tailChecksum = libdeflate_crc32(0, block.data(), block.size());
    return identity;
}

} // namespace swf
