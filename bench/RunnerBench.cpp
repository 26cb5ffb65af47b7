// Overhead of one extraction command: from launch to its report, each call
// started after the last one's report, as the run's calls are. The calls are
// made from a process as large as the window during a run (WindowBallast),
// and beside them, in the same rounds, the null program (a static program
// that exits at once) started directly: posix_spawn, the cheapest start, is
// the floor; fork and exec shows what a runner that copied the window would
// pay. The kinds alternate in small batches, so a busy moment of the machine
// falls on all of them. Last, a picture call as the run makes it (answered
// by the tool's front from a run folder, PictureCall), started directly and
// through the runner.
// Usage: runner_bench [RUNS] [MAPPED_MIB] [RESIDENT_MIB]   (200, 460, 40)
#include "EngineFakes.h"
#include "Median.h"
#include "PictureCall.h"
#include "ToolRunners.h"
#include "WindowBallast.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using pictavon::ToolCall;
using Clock = std::chrono::steady_clock;

// One way of making a call, and what its calls took.
struct Kind {
    Kind(const char* label, std::function<void()> one, std::function<void()> before = {})
        : name(label), call(std::move(one)), prepare(std::move(before)) {}
    const char* name;
    std::function<void()> call;    // one call, returning once it has been reported
    std::function<void()> prepare; // before each call, not timed
    std::vector<double> wallMs;
    double ownCpuMs = 0;   // this process's processor time, all calls
    double childCpuMs = 0; // the children's, all calls
};

double cpuMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void waitFor(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        std::fprintf(stderr, "a direct start failed\n");
        std::exit(1);
    }
}

// A command as posix_spawn takes it: its arguments and its environment.
class Spawnable {
public:
    explicit Spawnable(const pictavon::ToolCommand& command) {
        texts_.push_back(QFile::encodeName(command.program));
        for (const QString& argument : command.arguments) {
            texts_.push_back(argument.toLocal8Bit());
        }
        const qsizetype arguments = texts_.size();
        for (const QString& variable : command.environment.toStringList()) {
            texts_.push_back(variable.toLocal8Bit());
        }
        for (qsizetype i = 0; i < texts_.size(); ++i) {
            (i < arguments ? argv_ : envp_).push_back(texts_[i].data());
        }
        argv_.push_back(nullptr);
        envp_.push_back(nullptr);
    }
    const char* program() const { return argv_.front(); }
    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

private:
    QList<QByteArray> texts_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// The floor: posix_spawn (glibc's shares the memory until the exec), with
// the standard streams as the runner gives them, and waitpid.
void spawnDirectly(const Spawnable& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, command.program(), &actions, nullptr, command.argv(), command.envp()) !=
        0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    waitFor(pid);
}

// What a start that copies the process costs: fork, exec, waitpid.
void forkDirectly(const char* program) {
    const pid_t pid = fork();
    if (pid == 0) {
        char* argv[] = {const_cast<char*>(program), nullptr};
        execve(program, argv, environ);
        _exit(127);
    }
    waitFor(pid);
}

// One call through a runner: started, waited for in the event loop, dropped.
void throughRunner(const std::function<std::unique_ptr<ToolCall>(std::function<void()>)>& start) {
    QEventLoop loop;
    bool reported = false;
    std::unique_ptr<ToolCall> call = start([&] {
        reported = true;
        loop.quit();
    });
    if (!reported) {
        loop.exec();
    }
    call.reset();
}

void measure(std::vector<Kind>& kinds, int runs) {
    constexpr int kBatch = 10;
    for (int done = 0; done < runs; done += kBatch) {
        for (Kind& kind : kinds) {
            for (int i = 0; i < std::min(kBatch, runs - done); ++i) {
                if (kind.prepare) {
                    kind.prepare();
                }
                const double own = cpuMs(RUSAGE_SELF);
                const double children = cpuMs(RUSAGE_CHILDREN);
                const Clock::time_point begun = Clock::now();
                kind.call();
                kind.wallMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
                kind.ownCpuMs += cpuMs(RUSAGE_SELF) - own;
                kind.childCpuMs += cpuMs(RUSAGE_CHILDREN) - children;
            }
        }
    }
}

using bench::median;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const auto mapped = std::size_t(argc > 2 ? std::max(0, atoi(argv[2])) : 460);
    const auto resident = std::size_t(argc > 3 ? std::max(0, atoi(argv[3])) : 40);
    const bench::WindowBallast ballast(mapped, resident);

    const QString tool = QCoreApplication::applicationDirPath() + "/../pictavon/swfextract";
    const pictavon::ToolCommand version{tool, {"--version"}};
    const pictavon::ToolCommand null{QStringLiteral(NULL_PROGRAM), {}};
    pictavon::test::Bar bar;
    bar.setValue(25);
    bar.setText("Processing: a.swf");
    const auto shellAndWait = [](const pictavon::ToolCommand& command,
                                 pictavon::ProgressDisplay* progress) {
        return [&command, progress] {
            throughRunner([&](std::function<void()> done) {
                return pictavon::ShellAndWait(
                    command, 0, progress, progress ? progress->text() : QString(), 25, 4, {},
                    [done](int32_t, const pictavon::CallEnd&) { done(); });
            });
        };
    };
    const auto commandOutput = [](const pictavon::ToolCommand& command) {
        return [&command] {
            throughRunner([&](std::function<void()> done) {
                return pictavon::GetCommandOutput(
                    command, true, false, true,
                    [done](const QString&, const pictavon::CallEnd&) { done(); });
            });
        };
    };
    const Spawnable nullSpawn(null);
    const bench::PictureCall picture(tool);
    const Spawnable pictureSpawn(picture.command());
    const auto restore = [&picture] { picture.restore(); };
    std::vector<Kind> kinds{
        {"null program, posix_spawn (the floor)", [&] { spawnDirectly(nullSpawn); }},
        {"null program, fork and exec", [] { forkDirectly(NULL_PROGRAM); }},
        {"null program, ShellAndWait", shellAndWait(null, nullptr)},
        {"null program, GetCommandOutput", commandOutput(null)},
        {"swfextract --version, ShellAndWait", shellAndWait(version, nullptr)},
        {"swfextract --version, ShellAndWait + bar", shellAndWait(version, &bar)},
        {"swfextract --version, GetCommandOutput", commandOutput(version)},
        {"picture call (-j), posix_spawn", [&] { spawnDirectly(pictureSpawn); }, restore},
        {"picture call (-j), ShellAndWait", shellAndWait(picture.command(), &bar), restore},
    };
    // The picture calls are measured only when the front answers them itself.
    picture.restore();
    spawnDirectly(pictureSpawn);
    if (!picture.answeredFromEntry()) {
        std::fprintf(stderr, "the picture call was not answered from the run folder\n");
        return 1;
    }
    std::printf("calls made from a process of %s\n",
                bench::WindowBallast::describeProcess().c_str());
    measure(kinds, runs);
    const double floor = median(kinds.front().wallMs);
    std::printf("%-42s %9s %8s %12s %12s\n", "", "wall ms", "x floor", "own cpu ms",
                "child cpu ms");
    for (const Kind& kind : kinds) {
        const double wall = median(kind.wallMs);
        const auto calls = double(kind.wallMs.size());
        std::printf("%-42s %9.3f %8.2f %12.3f %12.3f\n", kind.name, wall, wall / floor,
                    kind.ownCpuMs / calls, kind.childCpuMs / calls);
    }
    std::printf("(wall: median per call over %d calls; cpu: mean per call)\n", runs);
    return 0;
}
