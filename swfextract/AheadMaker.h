#pragma once

#include "ImageCache.h"

#include <string>
#include <sys/types.h>

namespace swf::cache {

// Whether a maker makes this record's picture (every bitmap's; it is fed the
// file's JPEG tables too, for the DefineBits pictures after them).
bool makerMakes(const IndexRecord& record);

// Makes the pictures of a file being listed in a background process, on
// both cores, while the listing goes on and after it has ended, so that the
// single-image calls that follow find them made. The process gets its work as
// index records through a pipe and reads each bitmap's data from `data`; it
// ends once it has made all it was given, or as soon as the program that
// started the listing has ended. Pictures a call is already making are left
// to that call (see MadeAhead::lock).
class AheadMaker {
public:
    // Starts the process; does nothing more when it cannot be started. Call
    // only while the process has a single thread.
    AheadMaker(const std::string& stem, const std::string& key, int data);
    // Ends the feed: the process finishes what it was given, on its own.
    ~AheadMaker();
    AheadMaker(const AheadMaker&) = delete;
    AheadMaker& operator=(const AheadMaker&) = delete;

    // Hands one bitmap (or the JPEG tables) over without ever waiting: one
    // that does not fit in the pipe is left to its own call.
    void add(const IndexRecord& record);

private:
    int feed_ = -1;
};

} // namespace swf::cache
