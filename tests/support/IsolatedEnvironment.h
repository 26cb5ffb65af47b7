#pragma once

#include <string>

namespace pictavon::test {

// Points HOME and the XDG folders at a fresh private temporary folder and makes
// Qt render off screen, so that no test reads or writes the real user's files.
// Call before any Qt object exists. The folder is removed at process exit.
void enterIsolatedEnvironment();

// The temporary home made by enterIsolatedEnvironment().
const std::string& isolatedHome();

} // namespace pictavon::test
