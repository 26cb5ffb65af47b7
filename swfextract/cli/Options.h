#pragma once

#include "ArchiveRun.h"
#include "Bitmap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swf {

// What a command line asks for, chosen once from its options: --thumbnail
// makes a thumbnail, -a extracts everything, -j or -p one picture, and
// anything else lists.
enum class Mode { List, One, All, Thumbnail };

// A command line read.
struct Request {
    Mode mode = Mode::List;
    bool help = false;
    bool version = false;
    bool json = false;
    bool nested = false;
    std::optional<ImageKind> kind;
    uint16_t id = 0;
    std::optional<std::string> output;
    std::optional<int> pngLevel;
    std::optional<uint32_t> thumbnailSize;
    std::vector<std::string> files; // the FILE, or with -a every PATH
    const std::string& file() const { return files.front(); }
    ArchiveRequest archive;
    bool archiveOptions = false; // an option only a run over many paths takes
    bool extensionGiven = false;
};

// Reads `arguments` (without the program's name) into `request`. Returns why
// the command line is a bad one, or nothing when it is sound.
std::string readCommandLine(const std::vector<std::string>& arguments, Request& request);

// The options' rows of --help, each option's from its entry in the table.
std::string optionsHelp();

// The name of every option the command line takes.
std::vector<std::string_view> optionNames();

} // namespace swf
