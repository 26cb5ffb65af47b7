#pragma once

#include "ProgressDisplay.h"
#include "ToolCommand.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace pictavon {

// Runs a command hidden and returns what it printed on the chosen streams, as
// one text decoded from the local 8-bit encoding, whatever the chunking. The
// window keeps handling events while it waits. Returns
// "Failed to create process, check the path of the command line." when the
// program cannot be started. Throws RuntimeError 5 when neither stream is chosen.
QString GetCommandOutput(const ToolCommand& command, bool captureStdOut, bool captureStdErr,
                         bool oemToAnsi);

// The text GetCommandOutput returns when the program cannot be started.
QString failedToCreateProcessText();

// How ShellAndWait paces its progress bar.
struct WaitPacing {
    std::chrono::milliseconds tick{100}; // one round of the wait
    int counterAfterTicks = 50;          // rounds before the counter shows
    int nudgeEveryTicks = 150;           // rounds between two nudges of the value
};

// The bar while one command runs: after `counterAfterTicks` rounds its text
// becomes the caption, ", " when the caption is not empty, "Please wait.. " and
// a counter; every `nudgeEveryTicks` rounds after that its value moves up by a
// step, up to a limit worked out from `count` and `startValue`; at the end the
// caption (or "Progress Bar") comes back.
class WaitProgress {
public:
    WaitProgress(ProgressDisplay* bar, QString caption, int startValue, int count,
                 const WaitPacing& pacing)
        : bar_(bar), caption_(std::move(caption)), startValue_(startValue),
          count_(std::max(1, count)), pacing_(pacing) {}
    void tick();
    void end();

private:
    ProgressDisplay* bar_;
    QString caption_;
    int startValue_;
    int count_;
    WaitPacing pacing_;
    int ticks_ = 0;
};

// Starts a command and waits for its end while the window stays responsive. With
// a progress bar: after 50 rounds its text becomes the caption, ", " when the
// caption is not empty, "Please wait.. " and a counter; every 150 rounds after
// that its value moves up by a step, up to a limit worked out from `count` and
// `startValue`; at the end the caption (or "Progress Bar") comes back.
// Returns the exit code, or the launch error's number plus 0x80040000.
// `windowStyle` (0 to 6, else 6) has no meaning for console programs here.
int32_t ShellAndWait(const ToolCommand& command, int windowStyle = 6,
                     ProgressDisplay* progressBar = nullptr, const QString& caption = {},
                     int startValue = 0, int count = 1, const WaitPacing& pacing = {});

// The launch error ShellAndWait reports for a program that cannot be started.
constexpr int32_t kLaunchErrorFileNotFound = 53;
constexpr uint32_t kLaunchErrorOffset = 0x80040000u;

} // namespace pictavon
