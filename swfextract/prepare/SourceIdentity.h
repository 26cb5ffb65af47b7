#pragma once

#include <cstdint>
#include <optional>

namespace swf {

// What tells one file's content from another's without reading it all: the
// file's device, inode, size, modification and change times, and checksums
// of its first and last 64 KiB. Any write to the file changes its change
// time; a file put in its place by rename has another inode.
struct SourceIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    uint32_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    uint32_t changedNanoseconds = 0;
    uint32_t headChecksum = 0;
    uint32_t tailChecksum = 0;

    // Of the regular file open as `fd`, through that descriptor; nothing for
    // anything else or when it cannot be read.
    static std::optional<SourceIdentity> of(int fd);

    bool operator==(const SourceIdentity&) const = default;
};

} // namespace swf
