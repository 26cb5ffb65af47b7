#pragma once

#include "Limits.h"

#include <QStringList>

#include <string>

namespace pictavon::test {

// What a run of the tool in this process wrote and returned.
struct InProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The tool's command line (without the program's name) run in this process
// with `limits`, as a run of its own: a test lowers a bound to reach it with a
// small file, and a test of a lower layer fails there, beside the tables that
// check the process's contract through the program itself.
InProcessRun runWith(const QStringList& arguments, const swf::Limits& limits);

} // namespace pictavon::test
