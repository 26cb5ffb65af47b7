// The bar while one command runs: its counter, its nudges and their limit, one
// round of the wait at a time.
#include "WaitProgress.h"
#include "EngineFakes.h"

#include <gtest/gtest.h>

namespace pictavon {
namespace {

using test::Bar;

// A bar that also keeps every text it is given.
class TextBar : public Bar {
public:
    QStringList texts;
    void setText(const QString& t) override {
        Bar::setText(t);
        texts.append(t);
    }
};

TEST(WaitProgressTest, CounterStartsAfterItsRoundsAndTheCaptionComesBack) {
    TextBar bar;
    WaitProgress progress(&bar, "Processing: a.swf", 25, 4, {});
    for (int round = 1; round < 50; ++round) {
        progress.tick();
    }
    EXPECT_TRUE(bar.texts.isEmpty());
    EXPECT_TRUE(bar.values.isEmpty());
    progress.tick();
    progress.tick();
    EXPECT_EQ(bar.texts, (QStringList{"Processing: a.swf, Please wait.. 0",
                                      "Processing: a.swf, Please wait.. 1"}));
    EXPECT_EQ(bar.values, QList<double>{25});
    progress.end();
    EXPECT_EQ(bar.texts.last(), "Processing: a.swf");

    WaitProgress none(nullptr, "caption", 0, 1, {});
    none.tick();
    none.end(); // without a bar: nothing to do, nothing goes wrong
}

TEST(WaitProgressTest, StepAndLimitRoundHalvesToEven) {
    struct Case {
        int count;
        int start;
        QList<double> values; // at counters 0, 150, 300, ..., 1950
    } cases[] = {
        {1, 0, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 90, 90, 90, 90}},    // limit 90
        {4, 25, {25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 48, 48}},  // step 2.5 -> 2
        {20, 40, {40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40}}, // step 0.5 -> 0
        {8, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12}},             // limit 11.5 -> 12
    };
    for (const Case& c : cases) {
        TextBar bar;
        bar.value_ = c.start;
        WaitProgress progress(&bar, "", c.start, c.count, {});
        for (int round = 1; round <= 50 + 1950; ++round) {
            progress.tick();
        }
        progress.end();
        EXPECT_EQ(bar.values, c.values) << "count " << c.count;
        EXPECT_EQ(bar.texts.first(), "Please wait.. 0");
        EXPECT_EQ(bar.texts.last(), "Progress Bar");
    }
}

} // namespace
} // namespace pictavon
