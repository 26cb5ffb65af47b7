/*
 * Keeps the bar alive during one command: tick counts rounds, then shows a counter and raises the
 * value in steps kept below a limit; end puts the caption back.
 */
#include "WaitProgress.h"

#include <cmath>

namespace pictavon {

namespace {

// Rounds halves to the even neighbour, as the bar's arithmetic wants.
int roundHalfEven(double value) {
    return int(std::nearbyint(value));
}

} // namespace

void WaitProgress::tick() {
    if (!bar_) {
        return;
    }
    ++ticks_;
    if (ticks_ < pacing_.counterAfterTicks) {
        return;
    }
    const int counter = ticks_ - pacing_.counterAfterTicks;
    bar_->setText(caption_ + (caption_.isEmpty() ? QString() : QStringLiteral(", ")) +
                  QStringLiteral("Please wait.. ") + QString::number(counter));
    if (counter % pacing_.nudgeEveryTicks == 0) {
        // With count_ 4 and startValue_ 10, step rounds 2.5 to 2 and limit rounds 33, so the value
        // is 10 at counter 0 and 12 at counter 150.
        const int step = roundHalfEven(100.0 / count_ / 10.0);
        const int limit = roundHalfEven(100.0 / count_ + startValue_ - step);
        const double value = double(counter / pacing_.nudgeEveryTicks) * step + startValue_;
        bar_->setValue(value < limit ? value : double(limit));
    }
}

void WaitProgress::end() {
    if (bar_) {
        bar_->setText(caption_.isEmpty() ? idleProgressText() : caption_);
    }
}

} // namespace pictavon
