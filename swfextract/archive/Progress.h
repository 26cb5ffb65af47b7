#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace swf {

// What a run over many files tells on standard error: on a terminal, a line
// redrawn at most every `interval` seconds with the files done, the pictures,
// the bytes and the rate; at the end, one summary line. Safe from several
// threads.
class Progress {
public:
    using Clock = std::function<double()>; // seconds, from any start

    Progress(std::FILE* err, bool terminal, size_t files, Clock clock = steadySeconds,
             double interval = 0.25);

    void fileDone(int pictures, uint64_t bytes, bool failed, bool skipped);
    // Prints one message line of its own (a failure, a warning), about a
    // file or the run.
    void message(const std::string& about, const std::string& text);
    void message(const std::string& text);
    // The summary line.
    void finish();

    static double steadySeconds();

private:
    std::string counts() const;
    void clearLine();
    void say(const char* about, const std::string& text);

    std::FILE* err_;
    const bool terminal_;
    const size_t files_;
    const Clock clock_;
    const double interval_;
    const double start_;
    std::mutex mutex_;
    double drawn_ = -1; // when the line was last drawn
    bool lineShown_ = false;
    size_t done_ = 0;
    size_t skipped_ = 0;
    size_t failed_ = 0;
    uint64_t pictures_ = 0;
    uint64_t bytes_ = 0;
};

} // namespace swf
