/*
 * Runs the external tool as a child process and waits inside a local event loop, so the window
 * keeps handling events. GetCommandOutput collects the chosen streams into one decoded text.
 * ShellAndWait discards all output and returns the exit code, while a timer drives WaitProgress on
 * an optional bar. Both hold a ChildProcessScope over the process while it runs, and both treat a
 * failed start as a result of its own rather than as an exit code.
 */
#include "ToolRunners.h"

#include "ChildProcesses.h"
#include "RuntimeError.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cmath>

namespace pictavon {

namespace {

// Rounds halves to the even neighbour, as the bar's arithmetic wants.
int roundHalfEven(double value) {
    // Under the default rounding mode, 2.5 becomes 2 and 3.5 becomes 4.
    return int(std::nearbyint(value));
}

} // namespace

QString failedToCreateProcessText() {
    return QStringLiteral("Failed to create process, check the path of the command line.");
}

QString GetCommandOutput(const ToolCommand& command, bool captureStdOut, bool captureStdErr,
                         bool oemToAnsi) {
    if (!captureStdOut && !captureStdErr) {
        throw invalidProcedureCall();
    }
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    if (captureStdOut && captureStdErr) {
        // Merged channels arrive as standard output, which is why collect reads standard output
        // whenever captureStdOut is set.
        process.setProcessChannelMode(QProcess::MergedChannels);
    } else if (captureStdOut) {
        process.setStandardErrorFile(QProcess::nullDevice());
    } else {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setReadChannel(QProcess::StandardError);
    }

    const ChildProcessScope registered(&process);
    QByteArray output;
    QEventLoop loop;
    auto collect = [&] {
        output += captureStdOut ? process.readAllStandardOutput() : process.readAllStandardError();
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, collect);
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, collect);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    bool failedToStart = false;
    // Only a failed start ends the wait here; a crash still ends it through finished.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failedToStart = true;
            loop.quit();
        }
    });
    process.start(command.program, command.arguments, QIODevice::ReadOnly);
    // Skips the loop when the start has already failed or the process has already ended, since no
    // later signal would quit it.
    if (!failedToStart && process.state() != QProcess::NotRunning) {
        loop.exec();
    }
    if (failedToStart) {
        return failedToCreateProcessText();
    }
    // A last read picks up bytes still buffered after the final readyRead signal.
    collect();
    // The local 8-bit encoding is both the console's and the program's here.
    Q_UNUSED(oemToAnsi);
    return QString::fromLocal8Bit(output);
}

int32_t ShellAndWait(const ToolCommand& command, int windowStyle, ProgressDisplay* progressBar,
                     const QString& caption, int startValue, int count, const WaitPacing& pacing) {
    if (windowStyle < 0 || windowStyle > 6) {
        windowStyle = 6;
    }
    Q_UNUSED(windowStyle);

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const ChildProcessScope registered(&process);
    QEventLoop loop;
    bool failedToStart = false;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failedToStart = true;
            loop.quit();
        }
    });

    WaitProgress progress(progressBar, caption, startValue, count, pacing);
    QTimer timer;
    timer.setInterval(pacing.tick);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { progress.tick(); });

    process.start(command.program, command.arguments, QIODevice::NotOpen);
    if (!failedToStart && process.state() != QProcess::NotRunning) {
        // The timer runs only with a bar, so nothing ticks when there is no bar to update.
        if (progressBar) {
            timer.start();
        }
        loop.exec();
        timer.stop();
    }
    if (failedToStart) {
        // A failed start skips progress.end(), so the bar keeps whatever text it had.
        return int32_t(uint32_t(kLaunchErrorFileNotFound) + kLaunchErrorOffset);
    }
    progress.end();
    return process.exitCode();
}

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
        // count_ is at least 1, so there is no division by zero. For example, count 4 and
        // startValue 20 give step round(2.5) = 2 and limit round(25 + 20 - 2) = 43. Counters 0,
        // 150 and 300 then set 20, 22 and 24, and the value never goes past 43. With count above
        // 20 the step rounds to 0 and the value stays at startValue.
        const int step = roundHalfEven(100.0 / count_ / 10.0);
        const int limit = roundHalfEven(100.0 / count_ + startValue_ - step);
        // The integer division counts the nudges so far, so counter 0 gives startValue itself.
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
