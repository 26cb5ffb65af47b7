/*
 * Gives the C run_identity a C++ face: of fills one through run_identity_of on a descriptor,
 * settledBefore defers to run_identity_settled, and equality compares the nine fields listed below
 * in order.
 */
#include "SourceIdentity.h"

#include <tuple>

namespace swf {

namespace {

auto fields(const run_identity& i) {
    // A field not tied here plays no part in operator==.
    return std::tie(i.device, i.inode, i.size, i.modified_seconds, i.modified_nanoseconds,
                    i.changed_seconds, i.changed_nanoseconds, i.head_checksum, i.tail_checksum);
}

} // namespace

std::optional<SourceIdentity> SourceIdentity::of(int fd) {
    SourceIdentity identity;
    if (run_identity_of(fd, &identity) != 0) {
        return std::nullopt;
    }
    return identity;
}

bool SourceIdentity::settledBefore(const timespec& start) const {
    return run_identity_settled(this, &start) != 0;
}

bool SourceIdentity::operator==(const SourceIdentity& other) const {
    return fields(*this) == fields(other);
}

} // namespace swf
