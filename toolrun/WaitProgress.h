#pragma once

#include "ProgressDisplay.h"

#include <QString>
#include <algorithm>
#include <chrono>

namespace pictavon {

// How the bar is paced while one command runs.
struct WaitPacing {
    std::chrono::milliseconds tick{100}; // one round of the wait
    int counterAfterTicks = 50;          // rounds before the counter shows
    int nudgeEveryTicks = 150;           // rounds between two nudges of the value
};

// The bar while one command runs: after `counterAfterTicks` rounds its text
// becomes the caption, ", " when the caption is not empty, "Please wait.. " and
// a counter; every `nudgeEveryTicks` rounds after that its value moves up by a
// step, up to a limit worked out from `count` and `startValue`; at the end the
// caption (or "Progress Bar") comes back. Without a bar it does nothing.
class WaitProgress {
public:
    WaitProgress(ProgressDisplay* bar, QString caption, int startValue, int count,
                 const WaitPacing& pacing)
        : bar_(bar), caption_(std::move(caption)), startValue_(startValue),
          count_(std::max(1, count)), pacing_(pacing) {}
    // One round of the wait.
    void tick();
    // The command has ended.
    void end();

private:
    ProgressDisplay* bar_;
    QString caption_;
    int startValue_;
    int count_;
    WaitPacing pacing_;
    int ticks_ = 0;
};

} // namespace pictavon
