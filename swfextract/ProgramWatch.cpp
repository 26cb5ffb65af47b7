/*
 * Tells whether a process has ended, using a pidfd where the system offers one and a signal-0
 * probe otherwise.
 */
#include "ProgramWatch.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace swf {

ProgramWatch::ProgramWatch(pid_t program) : program_(program) {
#ifdef SYS_pidfd_open
    watch_ = int(::syscall(SYS_pidfd_open, program, 0));
#endif
}

ProgramWatch::~ProgramWatch() {
    if (watch_ >= 0) {
        ::close(watch_);
    }
}

bool ProgramWatch::ended() const {
    if (watch_ >= 0) {
        pollfd ended{watch_, POLLIN, 0};
        return ::poll(&ended, 1, 0) > 0;
    }
    // Signal 0 sends nothing: ESRCH means no such process, while EPERM still means it exists.
    return ::kill(program_, 0) != 0 && errno == ESRCH;
}

} // namespace swf
