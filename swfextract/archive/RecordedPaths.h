#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>

namespace swf {

// Reads the paths a manifest records as below DIR, however DIR was written
// in the run that recorded them (D, ./D, its absolute path or through a link):
// a path is below DIR when a leading part of it, ending at a '/', names the
// folder this run writes into.
class RecordedPaths {
public:
    // `root`: the open output folder.
    explicit RecordedPaths(int root);

    // The part of `path` below DIR, when it is below it and names a file there.
    std::optional<std::string> below(const std::string& path);

private:
    bool isRoot(const std::string& folder);

    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool known_ = false;
    std::unordered_map<std::string, bool> folders_; // leading parts met, and whether each is DIR
};

} // namespace swf
