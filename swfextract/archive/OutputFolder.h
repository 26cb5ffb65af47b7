#pragma once

#include "FileDescriptor.h"

#include <string>

namespace swf {

// Opens the folder `relative` below the open folder `root`, creating what is
// missing when asked. Follows no link below `root`, so that nothing is written
// outside it. Throws SwfError ("cannot write the image: ...") when it cannot.
FileDescriptor openBelow(int root, const std::string& relative, bool create);

} // namespace swf
