#include "ToolRunners.h"

#include "ChildProcesses.h"
#include "InheritedDescriptors.h"
#include "RuntimeError.h"

#include <QProcess>
#include <QTimer>
#include <utility>

namespace pictavon {

ToolCall::ToolCall() : process_(new QProcess) {
    process_->setStandardInputFile(QProcess::nullDevice());
    ChildProcesses::add(process_);
    connect(process_, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        ended({true, status == QProcess::CrashExit, exitCode, {}});
    });
    // Queued: a start that fails within start() itself is reported after it,
    // from the event loop, as every other end is.
    connect(
        process_, &QProcess::errorOccurred, this,
        [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                ended({});
            }
        },
        Qt::QueuedConnection);
}

ToolCall::~ToolCall() {
    // Nothing is reported from here on, not even the end of the kill.
    process_->disconnect(this);
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    ChildProcesses::remove(process_);
    // Later: this may be running inside one of the process's own signals.
    process_->deleteLater();
}

void ToolCall::start(const ToolCommand& command) {
    // The child gets its standard streams and nothing else of ours, also no
    // descriptor a library opened since the last call (one system call).
    keepDescriptorsFromChildren();
    process_->setProcessEnvironment(command.environment);
    process_->start(command.program, command.arguments, QIODevice::ReadOnly);
}

bool ToolCall::isRunning() const {
    return process_->state() != QProcess::NotRunning;
}

namespace {

class CommandOutputCall final : public ToolCall {
public:
    CommandOutputCall(bool captureStdOut, bool captureStdErr,
                      std::function<void(const QString&, const CallEnd&)> done)
        : captureStdOut_(captureStdOut), captureStdErr_(captureStdErr), done_(std::move(done)) {
        if (captureStdOut && captureStdErr) {
            process_->setProcessChannelMode(QProcess::MergedChannels);
        } else if (!captureStdOut) {
            process_->setStandardOutputFile(QProcess::nullDevice());
        }
    }
    using ToolCall::start;

private:
    void ended(const CallEnd& how) override {
        CallEnd end = how;
        QString output = failedToCreateProcessText();
        if (end.started) {
            output = QString::fromLocal8Bit(captureStdOut_ ? process_->readAllStandardOutput()
                                                           : process_->readAllStandardError());
            if (!captureStdErr_) {
                end.standardError = process_->readAllStandardError();
            }
        }
        // Last: the report may end this call.
        const auto done = std::move(done_);
        done(output, end);
    }

    bool captureStdOut_;
    bool captureStdErr_;
    std::function<void(const QString&, const CallEnd&)> done_;
};

class ShellAndWaitCall final : public ToolCall {
public:
    ShellAndWaitCall(ProgressDisplay* progressBar, const QString& caption, int startValue,
                     int count, const WaitPacing& pacing,
                     std::function<void(int32_t, const CallEnd&)> done)
        : progress_(progressBar, caption, startValue, count, pacing),
          animated_(progressBar != nullptr), done_(std::move(done)) {
        process_->setStandardOutputFile(QProcess::nullDevice()); // only its reason is read
        ticker_.setInterval(pacing.tick);
        connect(&ticker_, &QTimer::timeout, this, [this] { progress_.tick(); });
    }

    void begin(const ToolCommand& command) {
        start(command);
        if (animated_ && isRunning()) {
            ticker_.start();
        }
    }

private:
    void ended(const CallEnd& how) override {
        ticker_.stop();
        CallEnd end = how;
        int32_t result = int32_t(uint32_t(kLaunchErrorFileNotFound) + kLaunchErrorOffset);
        if (end.started) {
            end.standardError = process_->readAllStandardError();
            progress_.end();
            result = end.exitCode;
        }
        // Last: the report may end this call.
        const auto done = std::move(done_);
        done(result, end);
    }

    WaitProgress progress_;
    bool animated_;
    QTimer ticker_;
    std::function<void(int32_t, const CallEnd&)> done_;
};

} // namespace

QString failedToCreateProcessText() {
    return QStringLiteral("Failed to create process, check the path of the command line.");
}

std::unique_ptr<ToolCall>
GetCommandOutput(const ToolCommand& command, bool captureStdOut, bool captureStdErr, bool oemToAnsi,
                 std::function<void(const QString& output, const CallEnd& end)> done) {
    if (!captureStdOut && !captureStdErr) {
        throw invalidProcedureCall();
    }
    // The local 8-bit encoding is both the console's and the program's here.
    Q_UNUSED(oemToAnsi);
    auto call = std::make_unique<CommandOutputCall>(captureStdOut, captureStdErr, std::move(done));
    call->start(command);
    return call;
}

std::unique_ptr<ToolCall>
ShellAndWait(const ToolCommand& command, int windowStyle, ProgressDisplay* progressBar,
             const QString& caption, int startValue, int count, const WaitPacing& pacing,
             std::function<void(int32_t result, const CallEnd& end)> done) {
    if (windowStyle < 0 || windowStyle > 6) {
        windowStyle = 6;
    }
    Q_UNUSED(windowStyle);
    auto call = std::make_unique<ShellAndWaitCall>(progressBar, caption, startValue, count, pacing,
                                                   std::move(done));
    call->begin(command);
    return call;
}

} // namespace pictavon
