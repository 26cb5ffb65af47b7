#pragma once

#include "Limits.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace swf {

// The memory that pictures being made may take together, shared by every
// thread of a run that makes pictures (one budget per run, in its ToolContext).
// A picture is taken on when its estimated need fits beside those already
// taken on, or when nothing else is; so a picture that needs more than the
// whole budget is made alone, and at most one such picture is in memory at a
// time. Pictures are taken on in the order they ask, so a large one waiting
// for the rest to finish is not passed by smaller ones for ever.
class MemoryBudget {
public:
    // Pictures within limits.pictureBytes, movies inside within limits.heldMovieBytes.
    explicit MemoryBudget(const Limits& limits);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    uint64_t bytes() const { return bytes_; }

    // Waits until `cost` may be taken, then takes it.
    void take(uint64_t cost);
    // Gives back what take() took.
    void giveBack(uint64_t cost);

    // Movies inside files (DefineBinaryData read whole, and what the movies in
    // it decompress to) are held beside the pictures, within a bound of their
    // own: the largest tag a file may hold. A reading's first hold waits until
    // it fits beside the others, or until nothing else is held; what the same
    // reading holds after that (the movies inside) is taken at once, so a
    // reading never waits for a hold while it holds one, and readings that
    // wait hold nothing: they cannot wait on each other. Pictures never wait
    // for holds, nor holds for pictures, so a reading holding its movie can
    // always hand pictures to its makers.
    void hold(uint64_t cost);
    void holdMore(uint64_t cost);
    void release(uint64_t cost);

    // For tests: the estimated need taken now, and the callers waiting in take().
    uint64_t spent() const;
    int waiting() const;
    // For tests: what is held now, and the readings waiting in hold().
    uint64_t held() const;
    int waitingToHold() const;

private:
    const uint64_t bytes_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t spent_ = 0;
    uint64_t nextTicket_ = 0;   // handed to the next caller of take()
    uint64_t servedTicket_ = 0; // the ticket whose turn it is
    const uint64_t heldBytes_;
    uint64_t held_ = 0;
    uint64_t nextHold_ = 0; // likewise for first holds, in the order they ask
    uint64_t servedHold_ = 0;
};

// The room one reading holds for the movies inside its file: the first add()
// waits as hold() does, later ones are taken at once; all is released when it goes.
class Holding {
public:
    explicit Holding(MemoryBudget& budget) : budget_(budget) {}
    ~Holding() {
        if (started_) {
            budget_.release(bytes_);
        }
    }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

    void add(uint64_t cost) {
        started_ ? budget_.holdMore(cost) : budget_.hold(cost);
        started_ = true;
        bytes_ += cost;
    }

private:
    MemoryBudget& budget_;
    bool started_ = false;
    uint64_t bytes_ = 0;
};

} // namespace swf
