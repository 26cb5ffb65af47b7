#pragma once

#include "ProgressDisplay.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

namespace pictavon {

// A progress display that hands what it is given on to the bar on screen at
// most once per frame: the run may write as often as its calls end, the bar is
// painted no more often than a screen shows it. Reads answer what was written
// last, shown yet or not; a write that changes nothing is not passed on.
class PacedProgress : public ProgressDisplay {
public:
    using Clock = std::chrono::steady_clock;
    struct Pacing {
        std::chrono::milliseconds frame{16};
        // The time now. Null: the steady clock.
        std::function<Clock::time_point()> now = {};
        // Calls `show` once `delay` has passed, from the event loop. Null: a
        // single-shot timer.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> show)> later = {};
    };

    explicit PacedProgress(ProgressDisplay& shown);
    PacedProgress(ProgressDisplay& shown, Pacing pacing);

    double value() const override { return value_; }
    void setValue(double value) override;
    QString text() const override { return text_; }
    void setText(const QString& text) override;

private:
    void changed();
    void show();
    Clock::time_point now() const;

    ProgressDisplay& shown_;
    Pacing pacing_;
    double value_;
    QString text_;
    bool due_ = false; // a change waits for its frame
    Clock::time_point lastShown_{};
    QObject timers_; // ends the waiting timer with this
};

} // namespace pictavon
