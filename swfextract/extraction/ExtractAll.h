#pragma once

#include <string>
#include <vector>

namespace swf {

struct ExtractAllResult {
    int written = 0;
    std::vector<std::string> failures; // one line per image or reason that failed
    std::vector<std::string> warnings;
};

// Writes every image of the file into `folder` in one pass over the file, named
// base name, "_", id and ".jpg" or ".png" (the base name is the file's name
// without its last extension). Pictures are made on `workers` threads while
// the file is read, with bounded memory. Throws SwfError when the file cannot
// be read at all.
ExtractAllResult extractAll(const std::string& path, const std::string& folder, int workers = 2);

// The file's name without its folder and its last extension.
std::string baseNameOf(const std::string& path);

} // namespace swf
