#pragma once

#include <sys/types.h>

namespace swf {

// Tells whether another process (here: the program that ran a listing) has
// ended, without waiting and without being its parent.
class ProgramWatch {
public:
    explicit ProgramWatch(pid_t program);
    ~ProgramWatch();
    ProgramWatch(const ProgramWatch&) = delete;
    ProgramWatch& operator=(const ProgramWatch&) = delete;

    bool ended() const;

private:
    pid_t program_;
    int watch_ = -1; // readable once the process has ended, where the system has such
};

} // namespace swf
