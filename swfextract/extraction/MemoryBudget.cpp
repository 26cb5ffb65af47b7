/*
 * Implements MemoryBudget's two queues under one mutex and one condition variable: take and
 * giveBack count pictures against bytes_, while hold, holdMore and release count nested movies
 * against heldBytes_. Each waiter draws a ticket and goes on only when its turn has come and its
 * cost fits, or nothing is counted yet. Every change wakes all waiters, because both queues wait
 * on the same variable.
 */
#include "MemoryBudget.h"

namespace swf {

MemoryBudget::MemoryBudget(const Limits& limits)
    : bytes_(limits.pictureBytes), heldBytes_(limits.heldMovieBytes) {}

void MemoryBudget::take(uint64_t cost) {
    std::unique_lock lock(mutex_);
    // With bytes_ 100 and spent_ 60, a cost of 50 waits; once spent_ falls to 0, even a cost of
    // 500 goes. A later ticket waits for this one even if it would fit.
    const uint64_t ticket = nextTicket_++;
    changed_.wait(
        lock, [&] { return ticket == servedTicket_ && (spent_ == 0 || spent_ + cost <= bytes_); });
    spent_ += cost;
    // The next ticket is served only after this cost is added, so it is checked against the new
    // total.
    ++servedTicket_;
    lock.unlock();
    changed_.notify_all(); // the next in line may fit too
}

void MemoryBudget::giveBack(uint64_t cost) {
    {
        std::lock_guard lock(mutex_);
        spent_ -= cost;
    }
    changed_.notify_all();
}

void MemoryBudget::hold(uint64_t cost) {
    std::unique_lock lock(mutex_);
    const uint64_t ticket = nextHold_++;
    changed_.wait(
        lock, [&] { return ticket == servedHold_ && (held_ == 0 || held_ + cost <= heldBytes_); });
    held_ += cost;
    ++servedHold_;
    lock.unlock();
    changed_.notify_all();
}

// No ticket and no wait: this may take held_ past heldBytes_.
void MemoryBudget::holdMore(uint64_t cost) {
    std::lock_guard lock(mutex_);
    held_ += cost;
}

// A waiting first hold may fit now.
void MemoryBudget::release(uint64_t cost) {
    {
        std::lock_guard lock(mutex_);
        held_ -= cost;
    }
    changed_.notify_all();
}

uint64_t MemoryBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

int MemoryBudget::waitingToHold() const {
    std::lock_guard lock(mutex_);
    // The tickets handed out but not yet served.
    return int(nextHold_ - servedHold_);
}

uint64_t MemoryBudget::spent() const {
    std::lock_guard lock(mutex_);
    return spent_;
}

int MemoryBudget::waiting() const {
    std::lock_guard lock(mutex_);
    return int(nextTicket_ - servedTicket_);
}

} // namespace swf
