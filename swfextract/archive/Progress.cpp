/*
 * Reports progress of a multi-file run on an error stream. fileDone adds each file to the totals
 * under the mutex and, on a terminal, redraws a single status line when none was drawn yet or at
 * least the interval has passed since the last one. say erases that line before a message, so a
 * message never shares its line. finish erases it and prints the summary. counts and clearLine are
 * called only with the mutex held.
 */
#include "Progress.h"

#include "ToolCall.h"

#include <chrono>

namespace swf {

namespace {

// Divides by 1000 until below 1000 or at TB: 1500000 becomes 1500, then 1.5, giving "1.5 MB";
// under 1000 bytes prints whole, as "999 B".
std::string amount(uint64_t bytes) {
    const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

} // namespace

double Progress::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Progress::Progress(std::FILE* err, bool terminal, size_t files, Clock clock, double interval)
    : err_(err), terminal_(terminal), files_(files), clock_(std::move(clock)), interval_(interval),
      start_(clock_()) {}

std::string Progress::counts() const {
    const double seconds = clock_() - start_;
    // The rate counts only files actually read, not skipped ones; zero elapsed seconds gives a
    // rate of 0 instead of dividing by zero.
    const size_t read = done_ - skipped_;
    char text[256];
    std::snprintf(text, sizeof text, "%zu/%zu files, %llu pictures, %s, %.1f files/s", done_,
                  files_, static_cast<unsigned long long>(pictures_), amount(bytes_).c_str(),
                  seconds > 0 ? double(read) / seconds : 0.0);
    return text;
}

void Progress::clearLine() {
    if (lineShown_) {
        // Carriage return, then the ANSI erase to end of line.
        std::fputs("\r\033[K", err_);
        lineShown_ = false;
    }
}

void Progress::fileDone(int pictures, uint64_t bytes, bool failed, bool skipped) {
    std::lock_guard lock(mutex_);
    ++done_;
    skipped_ += skipped ? 1 : 0;
    failed_ += failed ? 1 : 0;
    pictures_ += uint64_t(pictures);
    bytes_ += bytes;
    const double now = clock_();
    // A negative drawn_ means never drawn, so the first finished file always draws.
    if (terminal_ && (drawn_ < 0 || now - drawn_ >= interval_)) {
        drawn_ = now;
        std::fprintf(err_, "\r\033[K%s%s", SWFEXTRACT_MESSAGE_PREFIX, counts().c_str());
        std::fflush(err_);
        lineShown_ = true;
    }
}

void Progress::message(const std::string& about, const std::string& text) {
    say(about.c_str(), text);
}

void Progress::message(const std::string& text) {
    say(nullptr, text);
}

void Progress::say(const char* about, const std::string& text) {
    std::lock_guard lock(mutex_);
    clearLine();
    swfextract_message(err_, about, text.c_str());
    std::fflush(err_);
}

void Progress::finish() {
    std::lock_guard lock(mutex_);
    clearLine();
    std::string summary = counts();
    std::string notes;
    // With 3 skipped and 1 failed the summary ends "(3 already done, 1 failed) in 2.50 s".
    if (skipped_ > 0) {
        notes = std::to_string(skipped_) + " already done";
    }
    if (failed_ > 0) {
        notes += (notes.empty() ? "" : ", ") + std::to_string(failed_) + " failed";
    }
    if (!notes.empty()) {
        summary += " (" + notes + ")";
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " in %.2f s", clock_() - start_);
    swfextract_message(err_, nullptr, (summary + seconds).c_str());
    std::fflush(err_);
}

} // namespace swf
