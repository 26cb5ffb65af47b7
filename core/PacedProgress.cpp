/*
 * Caches every write in value_ and text_, and on the first change since the last paint schedules
 * one `show` for when a frame has passed since lastShown_; later changes fold into that pending
 * call. `show` copies only the differing fields to the real display. Timers are parented to
 * timers_, so destroying this object drops a pending show.
 */
#include "PacedProgress.h"

#include <QTimer>
#include <algorithm>
#include <utility>

namespace pictavon {

PacedProgress::PacedProgress(ProgressDisplay& shown) : PacedProgress(shown, Pacing{}) {}

PacedProgress::PacedProgress(ProgressDisplay& shown, Pacing pacing)
    : shown_(shown), pacing_(std::move(pacing)), value_(shown.value()), text_(shown.text()) {}

void PacedProgress::setValue(double value) {
    if (value != value_) {
        value_ = value;
        changed();
    }
}

void PacedProgress::setText(const QString& text) {
    if (text != text_) {
        text_ = text;
        changed();
    }
}

PacedProgress::Clock::time_point PacedProgress::now() const {
    return pacing_.now ? pacing_.now() : Clock::now();
}

void PacedProgress::changed() {
    if (due_) {
        return; // shown with the change already waiting
    }
    due_ = true;
    // Never at once: the value and the text of one step are shown together.
    const auto delay =
        std::max(std::chrono::milliseconds(0),
                 std::chrono::ceil<std::chrono::milliseconds>(lastShown_ + pacing_.frame - now()));
    if (pacing_.later) {
        // The injected `later` receives a callback capturing this, so it must not call it after
        // this object is gone.
        pacing_.later(delay, [this] { show(); });
    } else {
        QTimer::singleShot(delay, Qt::PreciseTimer, &timers_, [this] { show(); });
    }
}

void PacedProgress::show() {
    // Cleared before the copies, so a change made while they run schedules another show.
    due_ = false;
    lastShown_ = now();
    if (shown_.value() != value_) {
        shown_.setValue(value_);
    }
    if (shown_.text() != text_) {
        shown_.setText(text_);
    }
}

} // namespace pictavon
