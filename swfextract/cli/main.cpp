/*
 * Hands the arguments after the program's name to runCommandLine with stdout, stderr and
 * default-constructed limits.
 */
#include "CommandLine.h"
#include "Limits.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return swf::runCommandLine(arguments, stdout, stderr, swf::Limits{});
}
