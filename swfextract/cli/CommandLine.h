#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace swf {

struct Limits;

// Runs the tool with its arguments (without the program name), writing to the
// given streams. Returns the exit status (ExitStatus.h). When the environment names a
// run folder (SWFEXTRACT_RUN_DIR), a listing leaves every picture of its file
// there and the extraction calls that follow take theirs from it. Everything
// it reads and makes keeps to `limits` (without them, to the defaults); the
// memory budget is the one the process keeps for them (MemoryBudget::process).
int runCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                   const Limits& limits);
int runCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

} // namespace swf
