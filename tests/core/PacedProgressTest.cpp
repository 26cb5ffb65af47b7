// The bar the run writes to: painted once a frame at most, however fast the
// writes come, and never for a write that changes nothing.
#include "PacedProgress.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>
#include <utility>

namespace pictavon {
namespace {

using std::chrono::milliseconds;

// The bar on screen: keeps every write it is given.
class ScreenBar : public ProgressDisplay {
public:
    double value() const override { return value_; }
    void setValue(double value) override { values.append(value_ = value); }
    QString text() const override { return text_; }
    void setText(const QString& text) override { texts.append(text_ = text); }
    QList<double> values;
    QStringList texts;

private:
    double value_ = 0;
    QString text_ = idleProgressText();
};

// A clock that moves only when told, and the showings it was asked for.
class PacedProgressTest : public testing::Test {
protected:
    PacedProgress::Clock::time_point time{milliseconds(1000)};
    QList<std::pair<milliseconds, std::function<void()>>> waiting;
    ScreenBar screen;
    PacedProgress bar{screen,
                      {milliseconds(16), [this] { return time; },
                       [this](milliseconds delay, std::function<void()> show) {
                           waiting.append({delay, std::move(show)});
                       }}};

    // Lets `elapsed` pass, then runs the showing asked for.
    void showAfter(milliseconds elapsed) {
        ASSERT_EQ(waiting.size(), 1);
        time += elapsed;
        waiting.takeFirst().second();
    }
};

TEST_F(PacedProgressTest, ManyWritesInOneFrameArePaintedOnceWithTheLast) {
    for (int call = 0; call < 500; ++call) {
        bar.setValue(call % 100);
        bar.setText(QString("Processing: %1.swf").arg(call));
        EXPECT_EQ(bar.text(), QString("Processing: %1.swf").arg(call)); // read back at once
    }
    EXPECT_TRUE(screen.texts.isEmpty()); // never from within the write
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].first, milliseconds(0)); // the first frame: as soon as the loop runs
    showAfter(milliseconds(0));
    EXPECT_EQ(screen.texts, QStringList{"Processing: 499.swf"});
    EXPECT_EQ(screen.values, QList<double>{99});
}

TEST_F(PacedProgressTest, AChangeWaitsForTheRestOfTheFrame) {
    bar.setText("a");
    showAfter(milliseconds(0));
    time += milliseconds(5);
    bar.setText("b");
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].first, milliseconds(11));
    showAfter(milliseconds(11));
    time += milliseconds(40); // a quiet while: the next change is shown at once
    bar.setValue(30);
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].first, milliseconds(0));
    showAfter(milliseconds(0));
    EXPECT_EQ(screen.texts, (QStringList{"a", "b"}));
    EXPECT_EQ(screen.values, QList<double>{30});
}

TEST_F(PacedProgressTest, AWriteThatChangesNothingPaintsNothing) {
    // As every call's end puts back the caption the bar already shows.
    bar.setText(idleProgressText());
    bar.setValue(0);
    EXPECT_TRUE(waiting.isEmpty());
    bar.setText("x");
    bar.setText(idleProgressText()); // back before it was shown
    showAfter(milliseconds(0));
    EXPECT_TRUE(screen.texts.isEmpty());
    EXPECT_TRUE(screen.values.isEmpty());
}

} // namespace
} // namespace pictavon
