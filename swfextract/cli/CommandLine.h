#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace swf {

struct Limits;

// Runs the tool with its arguments (without the program name), writing to the
// given streams. Returns the exit status (ExitStatus.h). When the environment names a
// run folder (SWFEXTRACT_RUN_DIR), a listing leaves every picture of its file
// there and the extraction calls that follow take theirs from it. The run has
// a context of its own (ToolContext): everything it reads and makes keeps to
// `limits` (the tool's are the defaults, Limits{}), within a memory budget
// and kept memory that no other run shares.
int runCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                   const Limits& limits);

} // namespace swf
