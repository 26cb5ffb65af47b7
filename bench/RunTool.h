#pragma once

#include <string>
#include <vector>

namespace bench {

struct ToolRun {
    int exitCode = 0;
    double seconds = 0;
    double peakMiB = 0;    // the child's peak resident memory (ru_maxrss)
    double cpuSeconds = 0; // its processor time, user and system
};

// Runs `tool` with `arguments` (no shell), its output thrown away. Ends the
// benchmark when the tool cannot be started or does not exit by itself.
ToolRun runTool(const std::string& tool, const std::vector<std::string>& arguments);

} // namespace bench
