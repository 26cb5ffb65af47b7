// The two ways the engine runs the tool: capturing its output, and waiting for
// it with a live progress bar. Both report from the event loop.
#include "ToolRunners.h"
#include "ChildProcesses.h"
#include "InheritedDescriptors.h"
#include "RuntimeError.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace pictavon {
namespace {

QString fakeTool() {
    return QStringLiteral(PICTAVON_FAKE_TOOL);
}

ToolCommand fake(const QStringList& arguments) {
    return {fakeTool(), arguments};
}

// Waits in the event loop until a call made by `start` reports.
template <typename Start> void untilReported(bool& reported, Start start) {
    QEventLoop loop;
    const std::unique_ptr<ToolCall> call = start([&] {
        reported = true;
        loop.quit();
    });
    ASSERT_FALSE(reported) << "reported from within the runner's own call";
    loop.exec();
}

QString commandOutput(const ToolCommand& command, bool captureStdOut, bool captureStdErr,
                      CallEnd* ended = nullptr) {
    QString output;
    bool reported = false;
    untilReported(reported, [&](auto quit) {
        return GetCommandOutput(command, captureStdOut, captureStdErr, true,
                                [&, quit](const QString& text, const CallEnd& end) {
                                    output = text;
                                    if (ended) {
                                        *ended = end;
                                    }
                                    quit();
                                });
    });
    return output;
}

int32_t shellAndWait(const ToolCommand& command, ProgressDisplay* bar, const QString& caption,
                     int startValue, int count, const WaitPacing& pacing,
                     CallEnd* ended = nullptr) {
    int32_t result = 0;
    bool reported = false;
    untilReported(reported, [&](auto quit) {
        return ShellAndWait(command, 0, bar, caption, startValue, count, pacing,
                            [&, quit](int32_t code, const CallEnd& end) {
                                result = code;
                                if (ended) {
                                    *ended = end;
                                }
                                quit();
                            });
    });
    return result;
}

TEST(GetCommandOutputTest, ReturnsTheWholeOutputOfTheChosenStreams) {
    const QString big(5000, QLatin1Char('x'));
    EXPECT_EQ(commandOutput(fake({"--repeat", "5000", "x"}), true, false), big);

    const ToolCommand both = fake({"--out", "out\r\n", "--err", "err"});
    CallEnd end;
    EXPECT_EQ(commandOutput(both, true, false, &end), "out\r\n");
    EXPECT_EQ(end.standardError, "err"); // not in the output, but kept for the reason
    EXPECT_EQ(commandOutput(both, false, true), "err");
    const QString merged = commandOutput(both, true, true);
    EXPECT_TRUE(merged.contains("out\r\n") && merged.contains("err")) << merged.toStdString();

    EXPECT_EQ(commandOutput(fake({"--exit", "3"}), true, false, &end), "");
    EXPECT_TRUE(end.started);
    EXPECT_EQ(end.exitCode, 3);
    EXPECT_EQ(commandOutput(fake({"--out", "Grüße 日本"}), true, false), "Grüße 日本");
}

TEST(GetCommandOutputTest, FailuresAnswerAsTheirCallersExpect) {
    for (const QString& program : {QString(), QString("/no/such/program")}) {
        CallEnd end;
        end.started = true;
        EXPECT_EQ(commandOutput({program, {}}, true, false, &end),
                  "Failed to create process, check the path of the command line.");
        EXPECT_FALSE(end.started);
    }
    try {
        GetCommandOutput(fake({}), false, false, true, [](const QString&, const CallEnd&) {
            ADD_FAILURE() << "reported a call that should not have started";
        });
        ADD_FAILURE() << "no error for neither stream";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), 5);
    }
    EXPECT_EQ(ChildProcesses::running(), 0);
}

TEST(ChildDescriptorsTest, TheChildGetsItsStandardStreamsOnly) {
    // As one the program was started with, or a library opened, would be.
    const int inherited = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 3);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    for (const bool merged : {false, true}) {
        const QStringList listed = commandOutput(fake({"--fds"}), true, merged).split('\n');
        EXPECT_EQ(listed, (QStringList{"0", "1", "2", ""})) << "merged: " << merged;
    }
    ::close(inherited);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(ChildDescriptorsTest, WithoutTheKernelsHelpEachDescriptorIsMarkedOnItsOwn) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int high = ::fcntl(ends[0], F_DUPFD, 200); // far above the others
    ASSERT_GE(high, 200);
    markListedDescriptors();
    for (const int fd : {ends[0], ends[1], high}) {
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;
    }
    for (const int fd : {0, 1, 2}) { // the standard streams stay as they are
        const int flags = ::fcntl(fd, F_GETFD);
        EXPECT_TRUE(flags < 0 || (flags & FD_CLOEXEC) == 0) << fd;
    }
    for (const int fd : {ends[0], ends[1], high}) {
        ::close(fd);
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
    const WaitPacing fast{std::chrono::milliseconds(0), 50, 150}; // a round per idle moment
    QString release() const { return dir.filePath("release"); }
};

TEST_F(ShellAndWaitTest, CounterAndNudgesFollowTheTicks) {
    RecordingBar bar("Processing: a.swf", 25, release(), 320);
    const int32_t code = shellAndWait(fake({"--wait-for", release(), "--exit", "4"}), &bar,
                                      "Processing: a.swf", 25, 4, fast);
    EXPECT_EQ(code, 4);
    ASSERT_GE(bar.texts.size(), 322);
    EXPECT_EQ(bar.texts[0], "Processing: a.swf, Please wait.. 0");
    EXPECT_EQ(bar.texts[1], "Processing: a.swf, Please wait.. 1");
    EXPECT_EQ(bar.texts[320], "Processing: a.swf, Please wait.. 320");
    EXPECT_EQ(bar.texts.last(), "Processing: a.swf");
    // count 4: step 2 (2.5 to the even neighbour), limit 48.
    ASSERT_GE(bar.values.size(), 3);
    EXPECT_EQ(bar.values.mid(0, 3), (QList<double>{25, 27, 29}));
}

TEST_F(ShellAndWaitTest, AQuickCommandLeavesTheBarAsItWas) {
    RecordingBar bar("Processing: b.swf", 50, release(), 1000);
    const WaitPacing normal; // 100 ms ticks: the tool ends long before the counter
    EXPECT_EQ(shellAndWait(fake({"--exit", "0"}), &bar, "Processing: b.swf", 50, 2, normal), 0);
    EXPECT_TRUE(bar.values.isEmpty());
    EXPECT_EQ(bar.text(), "Processing: b.swf");
}

TEST_F(ShellAndWaitTest, ALaunchFailureReturnsANegativeNumberAtOnce) {
    // No program fails within the start itself, a missing one a little later:
    // either is reported from the event loop.
    for (const QString& program : {QString(), QString("/no/such/program")}) {
        RecordingBar bar("caption", 10, release(), 1000);
        CallEnd end;
        end.started = true;
        EXPECT_EQ(shellAndWait({program, {}}, &bar, "caption", 10, 1, fast, &end), -2147221451);
        EXPECT_FALSE(end.started);
        EXPECT_TRUE(bar.texts.isEmpty());
        EXPECT_TRUE(bar.values.isEmpty());
    }
    CallEnd end;
    // No bar at all; what the tool says on standard error is kept for the reason.
    EXPECT_EQ(shellAndWait(fake({"--err", "why", "--exit", "7"}), nullptr, {}, 0, 1, {}, &end), 7);
    EXPECT_EQ(end.standardError, "why");
}

TEST_F(ShellAndWaitTest, DroppingACallEndsItsChildAndNothingIsReported) {
    bool reported = false;
    auto call = ShellAndWait(fake({"--wait-for", dir.filePath("never")}), 0, nullptr, {}, 0, 1,
                             fast, [&](int32_t, const CallEnd&) { reported = true; });
    EXPECT_EQ(ChildProcesses::running(), 1);
    call.reset();
    EXPECT_EQ(ChildProcesses::running(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
}

// Stop drops the call under way, and closing the window kills every child:
// either way the child is gone, not left behind as a zombie.
TEST_F(ShellAndWaitTest, AnEndedChildIsReaped) {
    for (const bool closing : {false, true}) {
        const QString pidFile = dir.filePath(QString("pid-%1").arg(closing));
        auto call = ShellAndWait(fake({"--pid", pidFile, "--wait-for", dir.filePath("never")}), 0,
                                 nullptr, {}, 0, 1, fast, [](int32_t, const CallEnd&) {});
        for (int i = 0; i < 2000 && !QFileInfo::exists(pidFile); ++i) {
            QThread::msleep(5);
        }
        QFile file(pidFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the child never started";
        const pid_t pid = pid_t(file.readAll().trimmed().toLong());
        ASSERT_GT(pid, 0);
        if (closing) {
            ChildProcesses::killAll();
        } else {
            call.reset();
        }
        // A zombie still answers a signal; a reaped child does not exist.
        EXPECT_EQ(::kill(pid, 0), -1) << "closing: " << closing;
        EXPECT_EQ(errno, ESRCH) << "closing: " << closing;
        EXPECT_EQ(ChildProcesses::running(), 0);
    }
}

} // namespace
} // namespace pictavon
