// A stand-in child process for the runner tests. Works through its arguments in
// order:
//   --out TEXT      write TEXT to standard output
//   --err TEXT      write TEXT to standard error
//   --repeat N C    write N copies of the character C to standard output
//   --exit N        exit with status N now
//   --wait-for F    wait until the file F exists
//   --log F         append every argument, one per line, to the file F
//   --fds           write the descriptors it was started with, one per line
//   --pid F         write its process id to the file F
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Every descriptor open in this process but the listing's own.
void listDescriptors() {
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) {
        std::fputs("no /proc/self/fd\n", stdout);
        return;
    }
    const std::string own = std::to_string(dirfd(listing));
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != own) {
            std::printf("%s\n", name.c_str());
        }
    }
    closedir(listing);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--out") {
            std::fputs(next, stdout);
            std::fflush(stdout);
            ++i;
        } else if (a == "--err") {
            std::fputs(next, stderr);
            ++i;
        } else if (a == "--repeat" && i + 2 < argc) {
            const long n = std::atol(argv[i + 1]);
            for (long k = 0; k < n; ++k) {
                std::fputc(argv[i + 2][0], stdout);
            }
            std::fflush(stdout);
            i += 2;
        } else if (a == "--exit") {
            return std::atoi(next);
        } else if (a == "--wait-for") {
            while (!std::filesystem::exists(next)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ++i;
        } else if (a == "--fds") {
            listDescriptors();
        } else if (a == "--pid") {
            // Whole or not at all: a reader waits for the name.
            const std::string partial = std::string(next) + ".part";
            if (std::FILE* file = std::fopen(partial.c_str(), "w")) {
                std::fprintf(file, "%ld\n", long(getpid()));
                std::fclose(file);
                std::rename(partial.c_str(), next);
            }
            ++i;
        } else if (a == "--log") {
            if (std::FILE* log = std::fopen(next, "a")) {
                for (int k = 0; k < argc; ++k) {
                    std::fprintf(log, "%s\n", argv[k]);
                }
                std::fclose(log);
            }
            ++i;
        }
    }
    return 0;
}
