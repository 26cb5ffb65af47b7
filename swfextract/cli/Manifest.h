#pragma once

#include "Bitmap.h"
#include "FileDescriptor.h"
#include "Sources.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>

namespace swf {

// A picture as the manifest records it.
struct PictureRecord {
    ImageInfo image;
    std::string output; // where it was written; empty when not written (a duplicate skipped)
    std::string sameAs; // the first copy of the same bytes, when it is a duplicate
    uint64_t bytes = 0;
    std::string sha256; // hex
};

// The line of one picture, ending in a line feed.
std::string pictureLine(const std::string& source, const PictureRecord& picture);
// The line that closes a source's record: its stamp when known, the number of
// pictures written and, when it failed, why. Ends in a line feed.
std::string sourceLine(const std::string& source, const std::optional<SourceStamp>& stamp,
                       int pictures, const std::string& failure);

// The run's record, JSON Lines: the lines of each source (its pictures, then
// the line that closes it) are appended with one write once the source is
// done, so that a killed run leaves whole records and at most one cut one.
class Manifest {
public:
    // Opens (creates) the file. With `resume`, reads the sources it records as
    // done and cuts off an unfinished last record first; otherwise empties it.
    // Throws SwfError when it cannot, or when, resuming, a line is not one the
    // manifest writes (so that no other file is cut).
    Manifest(const std::string& path, bool resume);

    // Whether the file records `source` as done, read as it is now.
    bool done(const std::string& source, const SourceStamp& stamp) const;
    // Appends whole lines in one write. Throws SwfError when that fails.
    void append(const std::string& lines);
    // The file's device and inode, so that a walk can leave it out.
    std::pair<dev_t, ino_t> identity() const { return identity_; }

private:
    std::string path_;
    FileDescriptor fd_;
    std::pair<dev_t, ino_t> identity_;
    std::mutex mutex_;
    std::set<std::tuple<std::string, SourceStamp>> done_;
};

} // namespace swf
