/*
 * Gives the test process one private temporary home, points HOME, every XDG folder and Qt's
 * platform at it, and removes it at exit. The path lives in a function-local static:
 * enterIsolatedEnvironment fills it once, later calls return at once, and isolatedHome only reads
 * it.
 */
#include "IsolatedEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace pictavon::test {

namespace {

// Empty until a home is made, which is how enterIsolatedEnvironment tells a repeated call.
std::string& homeFolder() {
    static std::string home;
    return home;
}

void removeHome() {
    std::error_code ignored;
    std::filesystem::remove_all(homeFolder(), ignored);
}

// chmod follows mkdir because mkdir's mode is reduced by the umask, and a folder that already
// exists keeps its old mode.
std::string makePrivateFolder(const std::string& parent, const char* name) {
    const std::string path = parent + "/" + name;
    ::mkdir(path.c_str(), 0700);
    ::chmod(path.c_str(), 0700);
    return path;
}

} // namespace

void enterIsolatedEnvironment() {
    if (!homeFolder().empty()) {
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six trailing X's in place, so pattern holds the created folder's path
    // afterwards.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pictavon-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    homeFolder() = pattern;
    // The exit hook ignores removal errors, so a folder already gone at exit does not fail the
    // run.
    std::atexit(removeHome);

    ::setenv("HOME", pattern.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", makePrivateFolder(pattern, "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", makePrivateFolder(pattern, "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", makePrivateFolder(pattern, "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", makePrivateFolder(pattern, "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", makePrivateFolder(pattern, "runtime").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

const std::string& isolatedHome() {
    return homeFolder();
}

} // namespace pictavon::test
