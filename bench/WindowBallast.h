#pragma once

#include <cstddef>
#include <string>

namespace bench {

// Makes this process as large as the program's window is during a run: about
// `mappedMiB` mapped in many separate areas (as the window's libraries and
// heaps are), `residentMiB` of it touched. A process that copied itself to
// start a child would pay for all of that on every call.
class WindowBallast {
public:
    WindowBallast(std::size_t mappedMiB, std::size_t residentMiB);
    ~WindowBallast();
    WindowBallast(const WindowBallast&) = delete;
    WindowBallast& operator=(const WindowBallast&) = delete;

    // This process's size now: resident and mapped MiB and mapped areas.
    static std::string describeProcess();

private:
    char* base_ = nullptr;
    std::size_t bytes_ = 0;
};

} // namespace bench
