#pragma once

#include <stdexcept>
#include <string>

namespace swf {

// Something about the input (or the output file) that stops the work at hand.
// The message says what is wrong in words a user understands; the command line
// puts the file's name in front of it.
class SwfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace swf
