#pragma once

#include "Sources.h"
#include "ToolContext.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace swf {

enum class Dedupe {
    Off,
    Link, // a picture already written in this run becomes a hard link to the first copy
    Skip, // it is only recorded in the manifest
};

// swfextract -a over files and folders.
struct ArchiveRequest {
    std::vector<std::string> paths;
    std::string output;
    SourceSearch search;
    int jobs = 0; // files at once; 0: one per processor
    std::optional<std::string> manifest;
    bool resume = false;
    Dedupe dedupe = Dedupe::Off;
    // A picture with a linked name is written BASE_ID_NAME.ext.
    bool nameBySymbol = false;
    // The pictures of movies and the picture files in DefineBinaryData tags too.
    bool nested = false;
};

// Runs it within `context`, telling progress, failures and warnings on `err`
// (as a redrawn line when `terminal`). Returns SWFEXTRACT_EXIT_DONE when every
// file was written whole, SWFEXTRACT_EXIT_FAILED otherwise.
int runArchive(const ArchiveRequest& request, const ToolContext& context, std::FILE* err,
               bool terminal);

} // namespace swf
