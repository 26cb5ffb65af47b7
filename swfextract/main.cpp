#include "CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Making the PNGs ahead pays off for the calls that follow a listing; a
    // script that only lists files can turn it off.
    const char* makeAhead = std::getenv("SWFEXTRACT_MAKE_AHEAD");
    return swf::runCommandLine(arguments, stdout, stderr,
                               !(makeAhead && std::strcmp(makeAhead, "0") == 0));
}
