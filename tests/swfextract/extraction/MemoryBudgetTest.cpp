// One memory budget for every picture a run makes at once, whichever file or
// worker makes it: pictures that fit are made together, a picture larger than
// the budget alone, and a large picture is not passed for ever. Another run
// in the same process has a budget of its own.
#include "MemoryBudget.h"
#include "PictureMaker.h"
#include "SwfFixture.h"
#include "ToolContext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace pictavon::test {
namespace {

using namespace swfwriter;

// Limits whose pictures may take `pictures` bytes, and movies inside `held`.
swf::Limits budgetOf(uint64_t pictures, uint64_t held = swf::Limits{}.heldMovieBytes) {
    swf::Limits limits;
    limits.pictureBytes = pictures;
    limits.heldMovieBytes = held;
    return limits;
}

// Takes `cost` on a thread of its own; done once it has it.
struct Taker {
    Taker(swf::MemoryBudget& budget, uint64_t cost)
        : thread([&budget, cost, this] {
              budget.take(cost);
              done = true;
          }) {}
    ~Taker() { thread.join(); }
    std::atomic<bool> done = false;
    std::thread thread;
};

// Waits (without sleeping) until `n` callers wait in take(), or `taker` took
// what it asked for.
void untilWaiting(const swf::MemoryBudget& budget, int n, const Taker& taker) {
    while (budget.waiting() != n && !taker.done) {
        std::this_thread::yield();
    }
}

TEST(MemoryBudget, TakesWhatFitsAndMakesTheRestWaitInTurn) {
    swf::MemoryBudget budget(budgetOf(100));
    budget.take(60);
    budget.take(30); // fits beside: both at once
    {
        Taker second(budget, 30);
        untilWaiting(budget, 1, second);
        Taker third(budget, 10); // would fit, but asked after the second
        untilWaiting(budget, 2, third);
        EXPECT_FALSE(second.done);
        EXPECT_FALSE(third.done);
        EXPECT_EQ(budget.spent(), 90u);
        budget.giveBack(60); // room for both, in turn
    }
    EXPECT_EQ(budget.spent(), 70u);
}

TEST(MemoryBudget, APictureLargerThanTheBudgetIsTakenAloneAndNotPassed) {
    swf::MemoryBudget budget(budgetOf(100));
    budget.take(10);
    {
        Taker large(budget, 500);
        untilWaiting(budget, 1, large);
        Taker small(budget, 10); // fits, but the large one asked first
        untilWaiting(budget, 2, small);
        EXPECT_FALSE(large.done);
        EXPECT_FALSE(small.done);
        if (small.done) {
            budget.giveBack(10); // it passed: failed already, but let the large one go
        }
        budget.giveBack(10); // now nothing is taken: the large one goes, alone
        while (!large.done) {
            std::this_thread::yield();
        }
        untilWaiting(budget, 1, small);
        EXPECT_FALSE(small.done);
        EXPECT_EQ(budget.spent(), 500u);
        budget.giveBack(500);
    }
    EXPECT_EQ(budget.spent(), 10u);
}

// Movies inside files are held beside the pictures: first holds wait in turn
// until they fit (or nothing is held), a reading that holds takes more at once,
// and pictures never wait for holds.
TEST(MemoryBudget, HoldsWaitInTurnButNeverWhileHoldingAndNeverForPictures) {
    swf::MemoryBudget budget(budgetOf(100, 100));
    budget.hold(80);
    std::atomic<bool> held = false;
    std::thread second([&] {
        budget.hold(50);
        held = true;
    });
    while (budget.waitingToHold() != 1 && !held) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(held);
    budget.holdMore(50); // the first reading's movies inside: at once, past the bound
    budget.take(100);    // pictures are made meanwhile
    EXPECT_EQ(budget.held(), 130u);
    budget.giveBack(100);
    budget.release(130); // the first reading is done: the second holds alone
    second.join();
    EXPECT_EQ(budget.held(), 50u);
    budget.release(50);
}

// Counts the pictures handed over at once: with the budget spent by one
// picture, the next is not even taken on before the sink is done with it.
class CountingSink : public swf::PictureSink {
public:
    std::atomic<int> now = 0;
    std::atomic<int> most = 0;
    std::atomic<int> pictures = 0;
    void made(const swf::ImageInfo&, const swf::Picture&) override {
        const int at = ++now;
        int seen = most;
        while (at > seen && !most.compare_exchange_weak(seen, at)) {
        }
        for (int i = 0; i < 1000; ++i) {
            std::this_thread::yield();
        }
        ++pictures;
        --now;
    }
    void failed(const swf::ImageInfo&, const std::string&) override {}
};

TEST(PictureMakerTest, PicturesBeyondTheBudgetAreMadeOneAtATime) {
    const Bytes body = defineBitsLossless(4, 5, gradientPicture(64, 64, 3));
    const swf::ImageInfo info = swf::describeBitmap(20, body, swf::Limits{});
    for (const uint64_t bytes :
         {uint64_t(1), swf::PictureMaker::estimatedCost(20, info, body, {})}) {
        CountingSink sink;
        const swf::ToolContext context(budgetOf(bytes), std::nullopt);
        {
            swf::PictureMaker maker(sink, 2, context);
            for (int i = 0; i < 20; ++i) {
                maker.add(20, info, body, {});
            }
            maker.finish();
        }
        EXPECT_EQ(sink.pictures, 20);
        EXPECT_EQ(sink.most, 1) << bytes;
    }
}

// Holds each picture until `together` are held at once (or a long while has
// passed, so that a maker with fewer workers fails rather than hangs).
class MeetingSink : public swf::PictureSink {
public:
    explicit MeetingSink(int together) : together_(together) {}
    int most = 0;
    void made(const swf::ImageInfo&, const swf::Picture&) override {
        std::unique_lock lock(mutex_);
        most = std::max(most, ++now_);
        met_.notify_all();
        met_.wait_for(lock, std::chrono::seconds(20), [&] { return most >= together_; });
        --now_;
    }
    void failed(const swf::ImageInfo&, const std::string&) override {}

private:
    const int together_;
    int now_ = 0;
    std::mutex mutex_;
    std::condition_variable met_;
};

// Workers start as pictures come, not before, and as many as asked for work
// at once.
TEST(PictureMakerTest, AsManyWorkersAsAskedForMakePicturesTogether) {
    const Bytes body = defineBitsLossless(4, 5, gradientPicture(8, 8, 3));
    const swf::ImageInfo info = swf::describeBitmap(20, body, swf::Limits{});
    for (const int workers : {2, 3}) {
        MeetingSink sink(workers);
        const swf::ToolContext context(budgetOf(uint64_t(1) << 30), std::nullopt);
        swf::PictureMaker maker(sink, workers, context);
        for (int i = 0; i < workers; ++i) {
            maker.add(20, info, body, {});
        }
        maker.finish();
        EXPECT_EQ(sink.most, workers);
    }
}

TEST(MemoryBudget, MakersOfSeveralFilesShareItSoLargePicturesAreMadeOneAtATime) {
    const Bytes body = defineBitsLossless(4, 5, gradientPicture(64, 64, 3));
    const swf::ImageInfo info = swf::describeBitmap(20, body, swf::Limits{});
    const uint64_t cost = swf::PictureMaker::estimatedCost(20, info, body, {});
    // Each picture fits alone; two do not.
    const swf::ToolContext context(budgetOf(cost + cost / 2), std::nullopt);
    CountingSink sink;
    std::vector<std::thread> files;
    for (int file = 0; file < 3; ++file) {
        files.emplace_back([&] {
            swf::PictureMaker maker(sink, 2, context);
            for (int i = 0; i < 10; ++i) {
                maker.add(20, info, body, {});
            }
            maker.finish();
        });
    }
    for (std::thread& file : files) {
        file.join();
    }
    EXPECT_EQ(sink.pictures, 30);
    EXPECT_EQ(sink.most, 1);
    EXPECT_EQ(context.budget().spent(), 0u);
}

// Two runs in one process, with the same bounds, share no budget: while one
// has taken all of its own, the other takes all of its own at once.
TEST(MemoryBudget, EachRunHasABudgetOfItsOwn) {
    const swf::ToolContext first(budgetOf(100), std::nullopt);
    const swf::ToolContext second(budgetOf(100), std::nullopt);
    first.budget().take(100);
    {
        Taker taker(second.budget(), 100);
        untilWaiting(second.budget(), 1, taker);
        EXPECT_TRUE(taker.done) << "the second run waited for the first";
        first.budget().giveBack(100); // lets a waiting taker finish either way
    }
    EXPECT_EQ(first.budget().spent(), 0u);
    EXPECT_EQ(second.budget().spent(), 100u);
    second.budget().giveBack(100);
}

} // namespace
} // namespace pictavon::test
