/*
 * Starts a tool as a child with posix_spawn, sends its standard output and error to /dev/null,
 * waits for it with wait4 and turns the child's resource usage into a ToolRun. Wall time spans
 * both the spawn and the wait. Processor time adds user and system time. If the tool cannot be
 * started or ends without exiting, the whole program ends, so callers only get runs that exited.
 */
#include "RunTool.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace bench {

ToolRun runTool(const std::string& tool, const std::vector<std::string>& arguments) {
    // The array points into the caller's strings, which outlive the call; posix_spawn takes char*,
    // hence the casts.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0); // damaged files say so
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", tool.c_str());
        std::exit(1);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status)) {
        std::fprintf(stderr, "%s ended badly (status %d)\n", tool.c_str(), status);
        std::exit(1);
    }
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    // ru_maxrss is counted in KiB here, so 51200 becomes 50.0 MiB.
    return {WEXITSTATUS(status), took.count(), double(usage.ru_maxrss) / 1024.0,
            seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

} // namespace bench
