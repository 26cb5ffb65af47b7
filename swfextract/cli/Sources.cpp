/*
 * Gathers the source files named by a list of paths into one SourceList, with every path that
 * could not be read and every warning recorded alongside. A plain path is taken whatever its name,
 * while a folder is walked depth first in sorted name order, keeping regular files whose extension
 * matches. Each file is taken once, known by its device and inode. Each source gets an output
 * folder and name that no other source has claimed, with " (2)", " (3)" and so on added on a
 * clash. One Finder serves every path of a call, so duplicates and name clashes are caught across
 * paths.
 */
#include "Sources.h"

#include "ExtractAll.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <tuple>

namespace swf {

namespace {

// Case-insensitive, byte by byte through tolower on unsigned char; the lengths must match first,
// so "SWF" equals "swf" but "swf " does not.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

class Finder {
public:
    explicit Finder(const SourceSearch& search) : search_(search) {}

    SourceList list;

    // A top-level path that is not a folder is taken without checking its extension or whether it
    // is a regular file; only files found inside folders are filtered.
    void add(const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            list.failed.push_back({path, std::strerror(errno)});
        } else if (S_ISDIR(info.st_mode)) {
            const std::string name = folderName(path);
            // For "games/" the name is "games" and files below get relative "games/..."; the root
            // gives an empty name, so its files get relative "".
            walk(path, name.empty() ? "" : name + "/", info);
        } else {
            take(path, "", false, info);
        }
    }

private:
    // The last name in the path, or in the path the system resolves it to for
    // "." and ".."; empty for the root.
    static std::string folderName(const std::string& path) {
        std::string name = path;
        // Trailing slashes are dropped but a lone "/" is kept, so "/" reaches the root case below.
        while (name.size() > 1 && name.ends_with('/')) {
            name.pop_back();
        }
        // When there is no slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is
        // kept.
        name = name.substr(name.rfind('/') + 1);
        if (name == "." || name == ".." || name.empty()) {
            // realpath allocates the result when given nullptr; a failed resolve leaves the name
            // empty.
            char* resolved = ::realpath(path.c_str(), nullptr);
            name = resolved == nullptr ? "" : resolved;
            std::free(resolved);
            name = name.substr(name.rfind('/') + 1);
        }
        return name;
    }

    // The extension is the text after the last dot, so "intro.SWF" matches "swf" and "a.b.swf"
    // matches "swf"; a name without a dot is wanted only through "*".
    bool wanted(const std::string& name) const {
        const size_t dot = name.rfind('.');
        for (const std::string& extension : search_.extensions) {
            if (extension == "*" ||
                (dot != std::string::npos && sameText(name.substr(dot + 1), extension))) {
                return true;
            }
        }
        return false;
    }

    // `relative` is the folder below the PATH, "" or ending in "/".
    void walk(const std::string& folder, const std::string& relative, const struct stat& info) {
        // The folder named by skipDevice and skipInode is passed over silently, with everything
        // below it.
        if (info.st_dev == search_.skipDevice && info.st_ino == search_.skipInode) {
            return;
        }
        // ancestors_ holds the folders on the current walk path; meeting one of them again means a
        // link led back up.
        for (const auto& [device, inode] : ancestors_) {
            if (device == info.st_dev && inode == info.st_ino) {
                list.warnings.push_back({folder, "a link loop, not followed"});
                return;
            }
        }
        DIR* handle = ::opendir(folder.c_str());
        if (handle == nullptr) {
            list.failed.push_back({folder, std::strerror(errno)});
            return;
        }
        std::vector<std::string> names;
        // readdir returns null both at the end and on failure; errno is cleared so that a nonzero
        // value afterwards means a failure.
        errno = 0;
        while (const dirent* entry = ::readdir(handle)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        // errno is saved before closedir can change it; names read before a failure are still
        // walked.
        const int error = errno;
        ::closedir(handle);
        if (error != 0) {
            list.failed.push_back({folder, std::strerror(error)});
        }
        // Sorting makes the order of sources, and so which duplicate keeps the plain name,
        // independent of the directory's own order.
        std::sort(names.begin(), names.end());
        ancestors_.emplace_back(info.st_dev, info.st_ino);
        // Avoids a double slash when the folder was given with a trailing one.
        const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
        for (const std::string& name : names) {
            const std::string path = prefix + name;
            struct stat entry {};
            // stat follows links, so a dangling link fails here; it is reported only when its name
            // would have been wanted.
            if (::stat(path.c_str(), &entry) != 0) {
                if (wanted(name)) { // a link to nothing, or a file gone meanwhile
                    list.failed.push_back({path, std::strerror(errno)});
                }
            } else if (S_ISDIR(entry.st_mode)) {
                // Subfolders are entered whatever their names; devices, FIFOs and sockets are
                // never taken from inside a folder.
                walk(path, relative + name + "/", entry);
            } else if (S_ISREG(entry.st_mode) && wanted(name)) {
                take(path, relative, true, entry);
            }
        }
        ancestors_.pop_back();
    }

    // `relative`: the source's folder below its PATH, "" or ending in "/".
    void take(const std::string& path, const std::string& relative, bool inFolder,
              const struct stat& info) {
        // Identity is device and inode, so a file reached by two paths or links is taken the first
        // time only.
        const std::pair<dev_t, ino_t> file(info.st_dev, info.st_ino);
        if (std::find(search_.skipFiles.begin(), search_.skipFiles.end(), file) !=
                search_.skipFiles.end() ||
            !taken_.insert(file).second) {
            return; // the run's own manifest, or a file met before: taken once
        }
        const bool ownFolder = inFolder && !search_.flat;
        const std::string outputFolder = search_.flat ? "" : relative;
        std::string base = baseNameOf(path);
        // When the base name is empty, "." or "..", the path's whole last component is used
        // instead.
        if (ownFolder && (base.empty() || base == "." || base == "..")) {
            base = path.substr(path.rfind('/') + 1); // a folder needs a name of its own
        }
        std::string candidate = base;
        // For example, when "intro" is already claimed in the same output folder with the same
        // ownFolder value, "intro (2)" is tried, then "intro (3)". ownFolder is part of the key,
        // so a folder claim and a picture-name claim do not clash.
        for (int n = 2;; ++n) {
            // A source with its own folder claims that folder; the others the
            // names of their pictures in theirs.
            const auto key = std::make_tuple(ownFolder, outputFolder, candidate);
            const auto claimed = claimedBy_.find(key);
            if (claimed == claimedBy_.end()) {
                claimedBy_.emplace(key, path);
                break;
            }
            candidate = base + " (" + std::to_string(n) + ")";
        }
        // With relative "games/", an own-folder source gets "games/intro", while any other gets
        // "games" with the slash dropped.
        std::string folder = outputFolder + (ownFolder ? candidate : "");
        if (folder.ends_with('/')) {
            folder.pop_back();
        }
        list.sources.push_back({path,
                                folder,
                                candidate,
                                {uint64_t(info.st_size), int64_t(info.st_mtim.tv_sec),
                                 int64_t(info.st_mtim.tv_nsec)}});
    }

    const SourceSearch& search_;
    std::vector<std::pair<dev_t, ino_t>> ancestors_;
    std::map<std::tuple<bool, std::string, std::string>, std::string> claimedBy_;
    std::set<std::pair<dev_t, ino_t>> taken_;
};

} // namespace

// Paths are handled in the order given, so an earlier path keeps a shared file and the plain name.
SourceList findSources(const std::vector<std::string>& paths, const SourceSearch& search) {
    Finder finder(search);
    for (const std::string& path : paths) {
        finder.add(path);
    }
    return std::move(finder.list);
}

} // namespace swf
