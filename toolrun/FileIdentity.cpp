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
    return run_identity_same(&identity_, &other.identity_) != 0;
}

timespec FileIdentity::now() {
    timespec time{};
    clock_gettime(CLOCK_REALTIME_COARSE, &time);
    return time;
}

} // namespace pictavon
