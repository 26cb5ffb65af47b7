#pragma once

#include "ProgressDisplay.h"
#include "ToolCommand.h"
#include "WaitProgress.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QProcess;

namespace pictavon {

// How a runner's child ended, beyond what the runner itself reports.
struct CallEnd {
    bool started = false;     // false: the program could not be started
    bool crashed = false;     // ended by a signal
    int exitCode = 0;         // its exit status, once started
    QByteArray standardError; // what it wrote on standard error, unless that was captured
};

// One child process started by a runner, running until it reports its end.
// The end is reported once, from the event loop, never from within the
// runner's own call. Destroying the call ends its child first; then nothing
// is reported. It may be destroyed from within its own report.
class ToolCall : public QObject {
public:
    ~ToolCall() override;
    ToolCall(const ToolCall&) = delete;
    ToolCall& operator=(const ToolCall&) = delete;

protected:
    // Sets the child up: no standard input, the command's environment, counted
    // among the program's children.
    ToolCall();
    // Starts the child; a start that fails is reported later, as every end is.
    void start(const ToolCommand& command);
    bool isRunning() const;
    // The child has ended (or could not be started).
    virtual void ended(const CallEnd& end) = 0;

    QProcess* process_;
};

// Runs a command hidden and reports what it printed on the chosen streams, as
// one text decoded from the local 8-bit encoding (the console's and the
// program's here, whatever `oemToAnsi` says), whatever the chunking. When
// the program cannot be started, the text is
// "Failed to create process, check the path of the command line.".
// Throws RuntimeError 5 when neither stream is chosen; nothing is started then.
std::unique_ptr<ToolCall>
GetCommandOutput(const ToolCommand& command, bool captureStdOut, bool captureStdErr, bool oemToAnsi,
                 std::function<void(const QString& output, const CallEnd& end)> done);

// The text GetCommandOutput reports when the program cannot be started.
QString failedToCreateProcessText();

// Starts a command and reports its end; with a progress bar, keeps the bar
// alive meanwhile as WaitProgress describes (nothing is touched when the
// launch fails). Reports the exit code, or the launch error's number plus
// 0x80040000. `windowStyle` (0 to 6, else 6) has no meaning for console
// programs here. `count` is the number of files in the batch.
std::unique_ptr<ToolCall>
ShellAndWait(const ToolCommand& command, int windowStyle, ProgressDisplay* progressBar,
             const QString& caption, int startValue, int count, const WaitPacing& pacing,
             std::function<void(int32_t result, const CallEnd& end)> done);

// The launch error ShellAndWait reports for a program that cannot be started.
constexpr int32_t kLaunchErrorFileNotFound = 53;
constexpr uint32_t kLaunchErrorOffset = 0x80040000u;

} // namespace pictavon
