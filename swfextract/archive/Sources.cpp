#include "Sources.h"

#include "ExtractAll.h"
#include "Fnv1a.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>

namespace swf {

namespace {

bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether `text` is a picture id as a picture's name writes it: decimal,
// without leading zeros, at most 65535.
bool isIdText(std::string_view text) {
    return !text.empty() && text.size() <= 5 && (text == "0" || text[0] != '0') &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoul(std::string(text)) <= 0xffff;
}

// The bases `stem` may be a name of: BASE where it is BASE_ID or, with
// `linked`, BASE_ID_NAME.
std::vector<std::string> basesOfStem(const std::string& stem, bool linked) {
    std::vector<std::string> bases;
    for (size_t underscore = stem.rfind('_'); underscore != std::string::npos;
         underscore = underscore == 0 ? std::string::npos : stem.rfind('_', underscore - 1)) {
        const size_t idEnd = std::min(stem.find('_', underscore + 1), stem.size());
        const bool idThenEnd = idEnd == stem.size();
        if ((idThenEnd || linked) &&
            isIdText(std::string_view(stem).substr(underscore + 1, idEnd - underscore - 1))) {
            bases.push_back(stem.substr(0, underscore));
        }
        if (!linked) {
            break; // only the last underscore can end BASE_ID
        }
    }
    return bases;
}

} // namespace

uint32_t shardOf(std::string_view relative, uint32_t shards) {
    return uint32_t(swf_fnv1a(relative.data(), relative.size()) % shards) + 1;
}

std::vector<std::string> pictureBases(const std::string& name, bool linked) {
    if (!name.ends_with(".jpg") && !name.ends_with(".png")) {
        return {};
    }
    return basesOfStem(name.substr(0, name.size() - 4), linked);
}

namespace {

// `folder` and `name` joined, for folders below DIR ("" is DIR itself).
std::string below(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

class Finder {
public:
    explicit Finder(const SourceSearch& search) : search_(search) {}

    SourceList list;

    void add(const std::string& path) {
        argument_ = path;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            list.failed.push_back({path, std::strerror(errno)});
        } else if (S_ISDIR(info.st_mode)) {
            const std::string name = folderName(path);
            enter(path, "", name, info);
        } else {
            take(path, "", false, info);
        }
    }

private:
    // The last name in the path, or in the path the system resolves it to for
    // "." and ".."; empty for the root.
    static std::string folderName(const std::string& path) {
        std::string name = path;
        while (name.size() > 1 && name.ends_with('/')) {
            name.pop_back();
        }
        name = name.substr(name.rfind('/') + 1);
        if (name == "." || name == ".." || name.empty()) {
            char* resolved = ::realpath(path.c_str(), nullptr);
            name = resolved == nullptr ? "" : resolved;
            std::free(resolved);
            name = name.substr(name.rfind('/') + 1);
        }
        return name;
    }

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

    // Walks `folder`, which mirrors as `name` into the output folder `parent`
    // (with no name: into `parent` itself).
    void enter(const std::string& folder, const std::string& parent, const std::string& name,
               const struct stat& info) {
        if (name.empty()) {
            walk(folder, parent, info);
            return;
        }
        // Mirrored folders of the same name merge. One whose name a picture
        // written beside it may take becomes "NAME (2)", which no picture is.
        std::string mirrored = name;
        std::vector<std::string> bases =
            search_.flat ? std::vector<std::string>() : pictureBases(name, search_.linkedNames);
        if (std::any_of(bases.begin(), bases.end(),
                        [&](const std::string& base) { return hasPictures(parent, base); })) {
            mirrored = name + " (2)";
            bases.clear();
        }
        // It is claimed once a file below it is taken: an empty folder is not made.
        mirrors_.push_back({parent, bases, bases.empty()});
        walk(folder, below(parent, mirrored), info);
        mirrors_.pop_back();
    }

    // `relative` is the output folder that mirrors `folder` ("" for DIR).
    void walk(const std::string& folder, const std::string& relative, const struct stat& info) {
        if (info.st_dev == search_.skipDevice && info.st_ino == search_.skipInode) {
            return;
        }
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
        errno = 0;
        while (const dirent* entry = ::readdir(handle)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        const int error = errno;
        ::closedir(handle);
        if (error != 0) {
            list.failed.push_back({folder, std::strerror(error)});
        }
        std::sort(names.begin(), names.end());
        ancestors_.emplace_back(info.st_dev, info.st_ino);
        const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
        for (const std::string& name : names) {
            const std::string path = prefix + name;
            struct stat entry {};
            if (::stat(path.c_str(), &entry) != 0) {
                if (wanted(name) && inShard(path)) { // a link to nothing, or a file gone meanwhile
                    list.failed.push_back({path, std::strerror(errno)});
                }
            } else if (S_ISDIR(entry.st_mode)) {
                enter(path, relative, name, entry);
            } else if (S_ISREG(entry.st_mode) && wanted(name)) {
                take(path, relative, true, entry);
            }
        }
        ancestors_.pop_back();
    }

    // `relative`: the output folder that mirrors the source's folder.
    void take(const std::string& path, const std::string& relative, bool inFolder,
              const struct stat& info) {
        const std::pair<dev_t, ino_t> file(info.st_dev, info.st_ino);
        if (std::find(search_.skipFiles.begin(), search_.skipFiles.end(), file) !=
                search_.skipFiles.end() ||
            !taken_.insert(file).second) {
            return; // the run's own manifest, or a file met before: taken once
        }
        for (Mirror& mirror : mirrors_) {
            if (!mirror.claimed) {
                for (const std::string& base : mirror.bases) {
                    shapedFolders_.insert(below(mirror.parent, base));
                }
                mirror.claimed = true;
            }
        }
        const bool ownFolder = inFolder && !search_.flat;
        const std::string outputFolder = search_.flat ? "" : relative;
        std::string base = baseNameOf(path);
        if (ownFolder && (base.empty() || base == "." || base == "..")) {
            base = path.substr(path.rfind('/') + 1); // a folder needs a name of its own
        }
        // A source with its own folder claims that folder and the names of its
        // pictures in it; the others the names of their pictures in theirs. A
        // folder and a picture never share a name.
        std::string candidate = base;
        for (int n = 2; !(ownFolder ? freeFolder(outputFolder, candidate)
                                    : freePictures(outputFolder, candidate));
             ++n) {
            candidate = base + " (" + std::to_string(n) + ")";
        }
        if (ownFolder) {
            ownFolders_.insert(below(outputFolder, candidate));
            for (const std::string& shaped : pictureBases(candidate, search_.linkedNames)) {
                shapedFolders_.insert(below(outputFolder, shaped));
            }
        } else {
            pictureBases_.insert(below(outputFolder, candidate));
        }
        list.pictureBases.insert(below(outputFolder, candidate));
        // Named all the same in every shard, so that every shard names as the whole run.
        (inShard(path) ? list.sources : list.elsewhere)
            .push_back({path,
                        ownFolder ? below(outputFolder, candidate) : outputFolder,
                        candidate,
                        {uint64_t(info.st_size), int64_t(info.st_mtim.tv_sec),
                         int64_t(info.st_mtim.tv_nsec)},
                        taken_.size()});
    }

    // Whether the file at `path`, met below the PATH being added (or that
    // PATH itself), is in the shard asked for.
    bool inShard(const std::string& path) const {
        if (search_.shards <= 1) {
            return true;
        }
        std::string_view relative(path);
        if (relative == argument_) {
            relative = relative.substr(relative.rfind('/') + 1);
        } else {
            relative.remove_prefix(argument_.size());
            while (relative.starts_with('/')) {
                relative.remove_prefix(1);
            }
        }
        return shardOf(relative, search_.shards) == search_.shard;
    }

    // Whether a source's pictures are named `base`_ID in the output `folder`.
    bool hasPictures(const std::string& folder, const std::string& base) const {
        // A source's own folder holds its pictures.
        const size_t slash = folder.rfind('/');
        const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
        return pictureBases_.contains(below(folder, base)) ||
               (name == base && ownFolders_.contains(folder));
    }

    // Whether the pictures `base`_ID may go into `folder`: no other source's
    // do, and no folder there has such a name.
    bool freePictures(const std::string& folder, const std::string& base) const {
        return !hasPictures(folder, base) && !shapedFolders_.contains(below(folder, base));
    }

    // Whether `name` may be a source's own folder in `parent`, holding its
    // pictures `name`_ID.
    bool freeFolder(const std::string& parent, const std::string& name) const {
        const std::vector<std::string> shaped = pictureBases(name, search_.linkedNames);
        const std::string folder = below(parent, name);
        return !ownFolders_.contains(folder) &&
               std::none_of(shaped.begin(), shaped.end(),
                            [&](const std::string& base) { return hasPictures(parent, base); }) &&
               !shapedFolders_.contains(below(folder, name));
    }

    // A mirrored folder being walked whose name is a picture's: BASE_ID.ext.
    struct Mirror {
        std::string parent;
        std::vector<std::string> bases;
        bool claimed;
    };

    const SourceSearch& search_;
    std::string argument_; // the PATH being added
    std::vector<std::pair<dev_t, ino_t>> ancestors_;
    std::vector<Mirror> mirrors_;
    // Below DIR: sources' own folders; FOLDER/BASE for the pictures BASE_ID
    // that go straight into FOLDER; FOLDER/BASE for folders named BASE_ID.ext.
    std::unordered_set<std::string> ownFolders_;
    std::unordered_set<std::string> pictureBases_;
    std::unordered_set<std::string> shapedFolders_;
    std::set<std::pair<dev_t, ino_t>> taken_;
};

} // namespace

SourceList findSources(const std::vector<std::string>& paths, const SourceSearch& search) {
    Finder finder(search);
    for (const std::string& path : paths) {
        finder.add(path);
    }
    return std::move(finder.list);
}

} // namespace swf
