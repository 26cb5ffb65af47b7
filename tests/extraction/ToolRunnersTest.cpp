// The two ways the engine runs the tool: capturing its output, and waiting for
// it with a live progress bar.
#include "ToolRunners.h"
#include "RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pictavon {
namespace {

// Tests GetCommandOutput and ShellAndWait against the fake tool, whose path is fixed at build time
// by PICTAVON_FAKE_TOOL; fake() pairs that path with one scenario's arguments. The
// GetCommandOutput tests check which streams come back, large and non-ASCII output, and the two
// forms a failure takes. The ShellAndWait tests hand it a RecordingBar that creates the release
// file once a chosen number of texts has been set. The fake tool sits in --wait-for until then, so
// it exits only after the runner has ticked that many times. The recorded texts and values then
// show the counter, the bar's steps and what is restored at the end.
QString fakeTool() {
    return QStringLiteral(PICTAVON_FAKE_TOOL);
}

ToolCommand fake(const QStringList& arguments) {
    return {fakeTool(), arguments};
}

TEST(GetCommandOutputTest, ReturnsTheWholeOutputOfTheChosenStreams) {
    const QString big(5000, QLatin1Char('x'));
    // All 5000 characters must come back.
    EXPECT_EQ(GetCommandOutput(fake({"--repeat", "5000", "x"}), true, false, true), big);

    const ToolCommand both = fake({"--out", "out\r\n", "--err", "err"});
    // The second and third flags pick standard output and standard error, and CRLF passes through
    // unchanged.
    EXPECT_EQ(GetCommandOutput(both, true, false, true), "out\r\n");
    EXPECT_EQ(GetCommandOutput(both, false, true, true), "err");
    // The order of the two streams in merged output is not fixed, so only containment is checked.
    const QString merged = GetCommandOutput(both, true, true, true);
    EXPECT_TRUE(merged.contains("out\r\n") && merged.contains("err")) << merged.toStdString();

    // A nonzero exit with no output gives an empty string, not an error.
    EXPECT_EQ(GetCommandOutput(fake({"--exit", "3"}), true, false, true), "");
    EXPECT_EQ(GetCommandOutput(fake({"--out", "Grüße 日本"}), true, false, true), "Grüße 日本");
}

TEST(GetCommandOutputTest, FailuresAnswerAsTheirCallersExpect) {
    // A program that cannot start gives a fixed text instead of throwing, while asking for neither
    // stream throws a RuntimeError numbered 5.
    EXPECT_EQ(GetCommandOutput({"/no/such/program", {}}, true, false, true),
              "Failed to create process, check the path of the command line.");
    try {
        GetCommandOutput(fake({}), false, false, true);
        ADD_FAILURE() << "no error for neither stream";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), 5);
    }
}

// Records what the runner does to the bar; releases the waiting tool once
// the counter reaches `releaseAt`.
class RecordingBar : public ProgressDisplay {
public:
    RecordingBar(QString text, double value, QString releaseFile, int releaseAt)
        : text_(std::move(text)), value_(value), releaseFile_(std::move(releaseFile)),
          releaseAt_(releaseAt) {}
    double value() const override { return value_; }
    void setValue(double value) override {
        value_ = value;
        values.append(value);
    }
    QString text() const override { return text_; }
    void setText(const QString& text) override {
        text_ = text;
        texts.append(text);
        // The first text is counter 0, so the size reaches releaseAt + 1 exactly when counter
        // releaseAt is shown. For example, releaseAt 320 creates the file after "Please wait..
        // 320", and the fake tool's --wait-for then ends.
        if (texts.size() == releaseAt_ + 1) {
            QFile(releaseFile_).open(QIODevice::WriteOnly);
        }
    }
    QStringList texts;
    QList<double> values;

private:
    QString text_;
    double value_;
    QString releaseFile_;
    int releaseAt_;
};

class ShellAndWaitTest : public testing::Test {
protected:
    QTemporaryDir dir;
    // The tests that follow record one value at counters 0, 150, 300 and so on, so a nudge comes
    // every 150 ticks.
    const WaitPacing fast{std::chrono::milliseconds(0), 50, 150}; // a round per idle moment
    QString release() const { return dir.filePath("release"); }
};

TEST_F(ShellAndWaitTest, CounterAndNudgesFollowTheTicks) {
    RecordingBar bar("Processing: a.swf", 25, release(), 320);
    const int32_t code = ShellAndWait(fake({"--wait-for", release(), "--exit", "4"}), 0, &bar,
                                      "Processing: a.swf", 25, 4, fast);
    EXPECT_EQ(code, 4);
    // This means texts for counters 0 to 320 and then the restored caption.
    ASSERT_GE(bar.texts.size(), 322);
    EXPECT_EQ(bar.texts[0], "Processing: a.swf, Please wait.. 0");
    EXPECT_EQ(bar.texts[1], "Processing: a.swf, Please wait.. 1");
    EXPECT_EQ(bar.texts[320], "Processing: a.swf, Please wait.. 320");
    EXPECT_EQ(bar.texts.last(), "Processing: a.swf");
    // count 4: step 2 (2.5 to the even neighbour), limit 48.
    ASSERT_GE(bar.values.size(), 3);
    EXPECT_EQ(bar.values.mid(0, 3), (QList<double>{25, 27, 29}));
}

// The cases fit a step of 10/count and a limit of start + 100/count minus that step, each rounded
// half to even. For count 8 the step is 1.25 -> 1 and the limit is 12.5 - 1 = 11.5 -> 12. The
// value stops there rather than stepping past it.
TEST_F(ShellAndWaitTest, StepAndLimitRoundHalvesToEven) {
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
        QFile::remove(release());
        // Releasing at 1950 lets all 14 sampled values, at counters 0 to 1950, be recorded before
        // the tool exits.
        RecordingBar bar("", c.start, release(), 1950);
        ShellAndWait(fake({"--wait-for", release()}), 0, &bar, "", c.start, c.count, fast);
        EXPECT_EQ(bar.values.mid(0, 14), c.values) << "count " << c.count;
        EXPECT_EQ(bar.texts.first(), "Please wait.. 0");
        // With an empty caption the counter text stands alone, and the bar ends on its idle text
        // instead of the caption.
        EXPECT_EQ(bar.texts.last(), "Progress Bar");
    }
}

TEST_F(ShellAndWaitTest, AQuickCommandLeavesTheBarAsItWas) {
    RecordingBar bar("Processing: b.swf", 50, release(), 1000);
    const WaitPacing normal; // 100 ms ticks: the tool ends long before the counter
    EXPECT_EQ(ShellAndWait(fake({"--exit", "0"}), 0, &bar, "Processing: b.swf", 50, 2, normal), 0);
    // No value is ever set, and the caption is as it was.
    EXPECT_TRUE(bar.values.isEmpty());
    EXPECT_EQ(bar.text(), "Processing: b.swf");
}

TEST_F(ShellAndWaitTest, ALaunchFailureReturnsANegativeNumberAtOnce) {
    RecordingBar bar("caption", 10, release(), 1000);
    // The launch failure returns this fixed negative number without writing any text or value to
    // the bar.
    EXPECT_EQ(ShellAndWait({"/no/such/program", {}}, 0, &bar, "caption", 10, 1, fast), -2147221451);
    EXPECT_TRUE(bar.texts.isEmpty());
    EXPECT_TRUE(bar.values.isEmpty());
    // Called with the command alone, it waits without a bar and returns the exit status.
    EXPECT_EQ(ShellAndWait(fake({"--exit", "7"})), 7); // no bar at all
}

} // namespace
} // namespace pictavon
