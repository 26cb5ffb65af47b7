/*
 * Identifies a file by a run_identity record filled from an open descriptor, so that two readings
 * can be compared to see whether the file was replaced or altered. of opens the path read-only and
 * returns nothing when either the open or the read fails. Equality compares the device, inode,
 * size, both timestamps to the nanosecond, and the head and tail checksums.
 */
#include "FileIdentity.h"

#include <QFile>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pictavon {

std::optional<FileIdentity> FileIdentity::of(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Without blocking: a FIFO put in a file's place must not hold the window.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    FileIdentity identity;
    const bool known = run_identity_of(fd, &identity.identity_) == 0;
    ::close(fd);
    return known ? std::optional<FileIdentity>(identity) : std::nullopt;
}

bool FileIdentity::settledBefore(const timespec& start) const {
    return run_identity_settled(&identity_, &start) != 0;
}

bool FileIdentity::operator==(const FileIdentity& other) const {
    const run_identity& a = identity_;
    const run_identity& b = other.identity_;
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified_seconds == b.modified_seconds &&
           a.modified_nanoseconds == b.modified_nanoseconds &&
           a.changed_seconds == b.changed_seconds &&
           a.changed_nanoseconds == b.changed_nanoseconds &&
           a.head_checksum == b.head_checksum && a.tail_checksum == b.tail_checksum;
}

timespec FileIdentity::now() {
    timespec time{};
    // Uses the coarse realtime clock: cheap to read, less precise.
    clock_gettime(CLOCK_REALTIME_COARSE, &time);
    return time;
}

} // namespace pictavon
