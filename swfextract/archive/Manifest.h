#pragma once

#include "Bitmap.h"
#include "FileDescriptor.h"
#include "Limits.h"
#include "Sources.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swf {

// A picture as the manifest records it.
struct PictureRecord {
    ImageInfo image;
    std::string output; // where it was written; empty when not written (a duplicate skipped)
    std::string sameAs; // the first copy of the same bytes, when it is a duplicate
    uint64_t bytes = 0;
    std::string sha256;             // hex
    std::vector<std::string> names; // linked to it in the file, in the file's order
};

// The line of one picture, ending in a line feed; "names" only when it has some.
std::string pictureLine(const std::string& source, const PictureRecord& picture);
// The line that closes a source's record: its stamp when known, the number of
// pictures written and, when it failed, why. Ends in a line feed.
std::string sourceLine(const std::string& source, const std::optional<SourceStamp>& stamp,
                       int pictures, const std::string& failure);

// A picture a manifest records as written: its digest (hex), where its bytes
// are (the first copy it names, else its own output), their size, and its own
// output (empty when it was only recorded, not written).
struct RecordedPicture {
    std::string sha256;
    std::string path;
    uint64_t bytes = 0;
    std::string output;
};

// The run's record, JSON Lines: the lines of each source (its pictures, then
// the line that closes it) are appended with one write once the source is
// done, so that a killed run leaves whole records and at most one cut one.
class Manifest {
public:
    // Opens (creates) the file. With `resume`, reads it line by line: keeps the
    // sources it records as done, hands each written picture of a whole record
    // to `pictures` (when given), and cuts off an unfinished last record;
    // otherwise empties it. Throws SwfError when it cannot, or when, resuming,
    // the file is not a manifest (so that no other file is cut): its first
    // line, or any whole line, is not one the manifest writes; a line longer
    // than limits.manifestLineBytes is not one.
    Manifest(const std::string& path, bool resume,
             const std::function<void(const RecordedPicture&)>& pictures, const Limits& limits);

    // Whether the file's last record of `source` says it is done, with `stamp`.
    bool done(const std::string& source, const SourceStamp& stamp) const;
    // Appends whole lines in one write. Throws SwfError when that fails.
    void append(const std::string& lines);
    // The file's device and inode, so that a walk can leave it out.
    std::pair<dev_t, ino_t> identity() const { return identity_; }

private:
    void read(const std::function<void(const RecordedPicture&)>& pictures);

    std::string path_;
    size_t longestLine_;
    FileDescriptor fd_;
    std::pair<dev_t, ino_t> identity_;
    std::mutex mutex_;
    // The last record of each source, by path: whether it is done, and with
    // which stamp; kept small, for a manifest may record millions.
    struct Done {
        uint64_t pathAt; // in donePaths_
        uint32_t pathLength;
        SourceStamp stamp;
        bool ok; // done, not failed
    };
    std::string_view pathOf(const Done& done) const {
        return std::string_view(donePaths_).substr(done.pathAt, done.pathLength);
    }
    std::vector<Done> done_;
    std::string donePaths_;
};

} // namespace swf
