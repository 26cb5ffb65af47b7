#pragma once

#include "RunEntry.h"

#include <optional>

namespace swf {

// What tells one file's content from another's without reading it all (see
// run_identity).
struct SourceIdentity : run_identity {
    // Of the regular file open as `fd`, through that descriptor; nothing for
    // anything else or when it cannot be read.
    static std::optional<SourceIdentity> of(int fd);

    // Whether the file's times are old enough at `start` for this identity to
    // tell any later change (see run_identity_settled).
    bool settledBefore(const timespec& start) const;

    bool operator==(const SourceIdentity& other) const;
};

} // namespace swf
