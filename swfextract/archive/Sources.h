#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace swf {

// What a source was when it was found: its size and modification time.
struct SourceStamp {
    uint64_t size = 0;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    auto operator<=>(const SourceStamp&) const = default;
};

// One file to extract and where its pictures go.
struct Source {
    std::string path;   // as found: a PATH argument, or PATH/REL for a file in a folder
    std::string folder; // the folder for its pictures, relative to DIR ("" for DIR itself)
    std::string base;   // its pictures are BASE_ID.jpg or .png
    SourceStamp stamp;  // when it was found
    uint64_t order = 0; // its place among the files of the whole run, shards or none
};

// A path that could not be read, and why.
struct SourceProblem {
    std::string path;
    std::string why;
};

struct SourceSearch {
    // Extensions (without the dot, compared without regard to case) a file
    // found in a folder needs; "*" takes every file.
    std::vector<std::string> extensions = {"swf"};
    // Every picture straight into DIR; otherwise one folder per source found
    // in a folder, mirroring the tree it was found in: the PATH's own name and
    // the folders below it.
    bool flat = false;
    // Picture names may carry a linked name after the id, BASE_ID_NAME.ext:
    // folders are then kept from those names too.
    bool linkedNames = false;
    // The output folder, never walked (0, 0: none).
    dev_t skipDevice = 0;
    ino_t skipInode = 0;
    // Only the files of one shard of a run split in `shards`: those whose
    // shardOf() is `shard` (1 to shards). They are named as in the whole run.
    uint32_t shard = 1;
    uint32_t shards = 1;
    // Files never taken (device, inode): the run's own manifest.
    std::vector<std::pair<dev_t, ino_t>> skipFiles;
};

struct SourceList {
    std::vector<Source> sources;         // in command-line order, each folder's files by name
    std::vector<Source> elsewhere;       // of the other shards, named as in the whole run
    std::vector<SourceProblem> failed;   // folders or files that could not be read
    std::vector<SourceProblem> warnings; // link loops not followed
    // FOLDER/BASE of every source: the pictures FOLDER/BASE_ID.ext are its.
    std::unordered_set<std::string> pictureBases;
};

// The shard, 1 to `shards`, of a file at `relative`: its path below the PATH
// it was found in, or for a PATH that is a file, its last name. The FNV-1a
// hash (64 bits) of the path's bytes, modulo `shards`, plus one.
uint32_t shardOf(std::string_view relative, uint32_t shards);

// The bases a picture name is made of (BASE_ID.jpg or BASE_ID.png, with
// `linked` also BASE_ID_NAME.jpg or .png); none for any other name.
std::vector<std::string> pictureBases(const std::string& name, bool linked);

// Finds the files to extract: each PATH that is not a folder as it is, and
// the files below each folder (links followed, loops not). Names each source's
// output as the program does: its base name, and when another source of the
// run already writes that name into the same folder, "NAME (2)", "NAME (3)"
// and so on; a file met twice (the same device and inode, by any path) is
// taken once, where it was met first.
SourceList findSources(const std::vector<std::string>& paths, const SourceSearch& search);

} // namespace swf
