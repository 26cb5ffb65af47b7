/*
 * Reads a file's identity through a descriptor it opens without blocking and closes again, and
 * keeps that identity shared and unchanging. Comparisons and the settling check are handed to the
 * run_identity functions. now() reads the coarse real-time clock that settledBefore is measured
 * against.
 */
#include "FileIdentity.h"

#include "RunEntry.h"

#include <QFile>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pictavon {

std::optional<FileIdentity> FileIdentity::of(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Without blocking: a FIFO put in a file's place must not hold the window.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Any open failure, such as a missing file or no permission, gives no identity.
    if (fd < 0) {
        return std::nullopt;
    }
    auto identity = std::make_shared<run_identity>();
    // Only a zero return counts as success. The descriptor is closed on either path before
    // returning, so a failed read keeps nothing open.
    const bool known = run_identity_of(fd, identity.get()) == 0;
    ::close(fd);
    return known ? std::optional<FileIdentity>(FileIdentity(std::move(identity))) : std::nullopt;
}

FileIdentity::FileIdentity(std::shared_ptr<const run_identity> identity)
    : identity_(std::move(identity)) {}

bool FileIdentity::settledBefore(const timespec& start) const {
    return run_identity_settled(identity_.get(), &start) != 0;
}

bool FileIdentity::operator==(const FileIdentity& other) const {
    return run_identity_same(identity_.get(), other.identity_.get()) != 0;
}

timespec FileIdentity::now() {
    timespec time{};
    // The coarse real-time clock is read, not CLOCK_REALTIME, to match the clock the header says
    // file systems stamp with.
    clock_gettime(CLOCK_REALTIME_COARSE, &time);
    return time;
}

} // namespace pictavon
