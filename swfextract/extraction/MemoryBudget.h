#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace swf {

// The memory that pictures being made may take together, shared by every
// thread of the process that makes pictures. A picture is taken on when its
// estimated need fits beside those already taken on, or when nothing else is;
// so a picture that needs more than the whole budget is made alone, and at
// most one such picture is in memory at a time. Pictures are taken on in the
// order they ask, so a large one waiting for the rest to finish is not passed
// by smaller ones for ever.
class MemoryBudget {
public:
    static constexpr uint64_t kDefaultBytes = uint64_t(512) << 20;

    explicit MemoryBudget(uint64_t bytes = kDefaultBytes);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // The one budget of this process.
    static MemoryBudget& process();

    uint64_t bytes() const { return bytes_; }

    // Waits until `cost` may be taken, then takes it.
    void take(uint64_t cost);
    // Gives back what take() took.
    void giveBack(uint64_t cost);

    // For tests: the estimated need taken now, and the callers waiting in take().
    uint64_t spent() const;
    int waiting() const;

private:
    const uint64_t bytes_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t spent_ = 0;
    uint64_t nextTicket_ = 0;   // handed to the next caller of take()
    uint64_t servedTicket_ = 0; // the ticket whose turn it is
};

} // namespace swf
