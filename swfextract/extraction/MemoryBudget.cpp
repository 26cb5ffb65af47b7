#include "MemoryBudget.h"

#include <map>
#include <memory>

namespace swf {

MemoryBudget::MemoryBudget(const Limits& limits)
    : bytes_(limits.pictureBytes), heldBytes_(limits.heldMovieBytes) {}

MemoryBudget& MemoryBudget::process(const Limits& limits) {
    static MemoryBudget tools{Limits{}}; // with the defaults, made once without a lock
    if (limits.pictureBytes == tools.bytes_ && limits.heldMovieBytes == tools.heldBytes_) {
        return tools;
    }
    static std::mutex mutex;
    static std::map<std::pair<uint64_t, uint64_t>, std::unique_ptr<MemoryBudget>> lowered;
    const std::lock_guard lock(mutex);
    auto& budget = lowered[{limits.pictureBytes, limits.heldMovieBytes}];
    if (!budget) {
        budget = std::make_unique<MemoryBudget>(limits);
    }
    return *budget;
}

void MemoryBudget::take(uint64_t cost) {
    std::unique_lock lock(mutex_);
    const uint64_t ticket = nextTicket_++;
    changed_.wait(
        lock, [&] { return ticket == servedTicket_ && (spent_ == 0 || spent_ + cost <= bytes_); });
    spent_ += cost;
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

void MemoryBudget::holdMore(uint64_t cost) {
    std::lock_guard lock(mutex_);
    held_ += cost;
}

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
