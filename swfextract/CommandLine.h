#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace swf {

// Runs the tool with its arguments (without the program name), writing to the
// given streams. Returns the exit status: 0 done, 1 the file or the image could
// not be read or written, 2 a bad command line. With `makeAhead`, a listing
// starts a background process that makes the file's PNG pictures for the calls
// that follow (the tool itself; never inside a process with other threads).
int runCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                   bool makeAhead = false);

} // namespace swf
