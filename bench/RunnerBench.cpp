// Overhead of one extraction command: from launch to its report, each call
// started after the last one's report, as the run's calls are. The calls are
// made from a process as large as the window during a run (WindowBallast),
// and beside them, in the same rounds, the null program (a static program
// that exits at once) started directly: posix_spawn, the cheapest start, is
// the floor; fork and exec shows what a runner that copied the window would
// pay. The kinds alternate in small batches, so a busy moment of the machine
// falls on all of them.
// Usage: runner_bench [RUNS] [MAPPED_MIB] [RESIDENT_MIB]   (200, 460, 40)
#include "EngineFakes.h"
#include "ToolRunners.h"
#include "WindowBallast.h"

#include <QCoreApplication>
#include <QEventLoop>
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
    Kind(const char* label, std::function<void()> one) : name(label), call(std::move(one)) {}
    const char* name;
    std::function<void()> call; // one call, returning once it has been reported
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

// The floor: posix_spawn (glibc's shares the memory until the exec), with
// the standard streams as the runner gives them, and waitpid.
void spawnDirectly(const char* program) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) {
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
            const double own = cpuMs(RUSAGE_SELF);
            const double children = cpuMs(RUSAGE_CHILDREN);
            for (int i = 0; i < std::min(kBatch, runs - done); ++i) {
                const Clock::time_point begun = Clock::now();
                kind.call();
                kind.wallMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
            }
            kind.ownCpuMs += cpuMs(RUSAGE_SELF) - own;
            kind.childCpuMs += cpuMs(RUSAGE_CHILDREN) - children;
        }
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
    std::vector<Kind> kinds{
        {"null program, posix_spawn (the floor)", [] { spawnDirectly(NULL_PROGRAM); }},
        {"null program, fork and exec", [] { forkDirectly(NULL_PROGRAM); }},
        {"null program, ShellAndWait", shellAndWait(null, nullptr)},
        {"null program, GetCommandOutput", commandOutput(null)},
        {"swfextract --version, ShellAndWait", shellAndWait(version, nullptr)},
        {"swfextract --version, ShellAndWait + bar", shellAndWait(version, &bar)},
        {"swfextract --version, GetCommandOutput", commandOutput(version)},
    };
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
