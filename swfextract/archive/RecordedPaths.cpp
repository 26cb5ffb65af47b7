#include "RecordedPaths.h"

#include <sys/stat.h>

namespace swf {

RecordedPaths::RecordedPaths(int root) {
    struct stat info {};
    if (::fstat(root, &info) == 0) {
        device_ = info.st_dev;
        inode_ = info.st_ino;
        known_ = true;
    }
}

bool RecordedPaths::isRoot(const std::string& folder) {
    const auto found = folders_.find(folder);
    if (found != folders_.end()) {
        return found->second;
    }
    struct stat info {};
    const bool root = known_ && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                      info.st_dev == device_ && info.st_ino == inode_;
    folders_.emplace(folder, root);
    return root;
}

std::optional<std::string> RecordedPaths::below(const std::string& path) {
    // The shortest leading part that is DIR: a link below DIR back to it is
    // then a folder below DIR, as the run that wrote through it saw it.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (!isRoot(path.substr(0, slash))) {
            continue;
        }
        const size_t start = path.find_first_not_of('/', slash);
        if (start == std::string::npos || path.ends_with('/')) {
            return std::nullopt;
        }
        return path.substr(start);
    }
    return std::nullopt;
}

} // namespace swf
