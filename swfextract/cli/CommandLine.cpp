#include "CommandLine.h"

#include "ArchiveRun.h"
#include "AtomicFile.h"
#include "Catalog.h"
#include "ExtractAll.h"
#include "Listing.h"
#include "PictavonVersion.h"
#include "PngWriter.h"
#include "Preparation.h"
#include "RunFolder.h"
#include "SwfError.h"
#include "Thumbnail.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace swf {

namespace {

constexpr const char* kVersion = "swfextract " PICTAVON_VERSION;
constexpr const char* kUsage =
    "usage: swfextract [--json [--nested]] FILE | swfextract (-j ID | -p ID) FILE -o OUT | "
    "swfextract -a [--flat] [--ext EXT] [-J N] [--manifest FILE [--resume]] [--dedupe[=skip]] "
    "[--name-by-symbol] [--nested] [--shard K/N] "
    "PATH... -o DIR | swfextract --thumbnail SIZE FILE OUT.png";
constexpr const char* kHelp =
    "Lists and extracts the bitmap images of an SWF file.\n"
    "\n"
    "  swfextract FILE               list the image ids, one line per kind\n"
    "  swfextract --json FILE        list every image with its details, as JSON\n"
    "  swfextract -j ID FILE -o OUT  write the JPEG image with that id to OUT\n"
    "  swfextract -p ID FILE -o OUT  write the PNG image with that id to OUT\n"
    "  swfextract -a FILE -o DIR     write every image into DIR in one pass, named\n"
    "                                after the file: NAME_ID.jpg or NAME_ID.png\n"
    "  swfextract -a PATH... -o DIR  the same for many files and folders (walked\n"
    "                                recursively): a folder's files go below DIR in\n"
    "                                a tree like the folder's, one folder per file\n"
    "  --flat                        every picture straight into DIR instead\n"
    "  --ext EXT                     the files taken from folders: *.EXT (default\n"
    "                                swf; '*' takes every file; may be repeated)\n"
    "  -J N                          N files at once (default: one per processor)\n"
    "  --manifest FILE               record every picture and failure, as JSON Lines\n"
    "  --resume                      skip the files FILE records as done, unchanged\n"
    "  --dedupe[=link|=skip]         a picture already written in this run becomes a\n"
    "                                hard link to it (=skip: only recorded in the\n"
    "                                manifest, which it needs)\n"
    "  --name-by-symbol              a picture the file links a name to (a class or\n"
    "                                an export name) is written BASE_ID_NAME.jpg or\n"
    "                                .png, the name made safe for a file name\n"
    "  --nested                      with -a or --json: also the pictures of movies\n"
    "                                inside DefineBinaryData tags (BASE_binID_ID.ext,\n"
    "                                up to 4 levels deep) and the PNG, JPEG and GIF\n"
    "                                files such tags hold (BASE_binID.ext)\n"
    "  --shard K/N                   only the files of shard K of N, named as in the\n"
    "                                whole run: N such runs, one per machine, do the\n"
    "                                whole run between them (see the manual page)\n"
    "  swfextract --thumbnail SIZE FILE OUT.png\n"
    "                                write a picture of the file's largest image,\n"
    "                                at most SIZE x SIZE pixels, to OUT.png\n"
    "  --png-level N                 PNG compression from 0 (none) to 12 (smallest,\n"
    "                                slowest); unless given, drawn art at level 2\n"
    "                                and photos by ISA-L's vector coder, faster than\n"
    "                                level 1 for somewhat larger files\n"
    "  swfextract -h | --help | --version\n"
    "\n"
    "Options may come in any order; -- ends them. Exit status: 0 done, 1 a file\n"
    "or an image could not be read or written (a message names each such file),\n"
    "2 a bad command line.\n";

struct Request {
    bool help = false;
    bool version = false;
    bool json = false;
    bool all = false;
    bool nested = false;
    std::optional<ImageKind> kind;
    uint16_t id = 0;
    std::optional<std::string> output;
    std::optional<int> pngLevel;
    std::optional<uint32_t> thumbnailSize;
    std::vector<std::string> files; // the FILE, or with -a every PATH
    const std::string& file() const { return files.front(); }
    ArchiveRequest archive;
    std::string archiveOption; // the first option only an archive run takes
    bool extensionGiven = false;
    Limits limits;
};

std::optional<uint16_t> parseId(const std::string& text) {
    unsigned value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (text.empty() || error != std::errc() || stop != end || value > 0xffff) {
        return std::nullopt;
    }
    return uint16_t(value);
}

std::optional<uint32_t> parseNumber(const std::string& text) {
    uint32_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> parseCount(const std::string& text) {
    const std::optional<uint16_t> value = parseId(text);
    if (!value || *value < 1 || *value > 1024) {
        return std::nullopt;
    }
    return int(*value);
}

// Handles an option of the run over many paths; false when `a` is none.
bool parseArchiveOption(const std::vector<std::string>& arguments, size_t& i, Request& request,
                        std::string& problem) {
    const std::string& a = arguments[i];
    const bool takesValue = a == "--ext" || a == "-J" || a == "--manifest" || a == "--shard";
    if (!takesValue && a != "--flat" && a != "--resume" && a != "--dedupe" &&
        a != "--dedupe=link" && a != "--dedupe=skip" && a != "--name-by-symbol") {
        return false;
    }
    if (request.archiveOption.empty()) {
        request.archiveOption = a;
    }
    ArchiveRequest& archive = request.archive;
    if (!takesValue) {
        if (a == "--flat") {
            archive.search.flat = true;
        } else if (a == "--resume") {
            archive.resume = true;
        } else if (a == "--name-by-symbol") {
            archive.nameBySymbol = true;
            archive.search.linkedNames = true;
        } else {
            archive.dedupe = a == "--dedupe=skip" ? Dedupe::Skip : Dedupe::Link;
        }
        return true;
    }
    if (i + 1 >= arguments.size()) {
        problem = a + " needs a value";
        return true;
    }
    const std::string& value = arguments[++i];
    if (a == "-J") {
        const std::optional<int> jobs = parseCount(value);
        if (!jobs) {
            problem = "-J needs a number from 1 to 1024";
        }
        archive.jobs = jobs.value_or(0);
    } else if (a == "--shard") {
        const size_t slash = value.find('/');
        const std::optional<uint32_t> shard =
            slash == std::string::npos ? std::nullopt : parseNumber(value.substr(0, slash));
        const std::optional<uint32_t> shards =
            slash == std::string::npos ? std::nullopt : parseNumber(value.substr(slash + 1));
        if (!shard || !shards || *shard < 1 || *shard > *shards) {
            problem = "--shard needs K/N, two numbers with 1 <= K <= N";
        } else {
            archive.search.shard = *shard;
            archive.search.shards = *shards;
        }
    } else if (a == "--manifest") {
        if (archive.manifest) {
            problem = "--manifest given twice";
        }
        archive.manifest = value;
    } else {
        const std::string extension = value.starts_with('.') ? value.substr(1) : value;
        if (extension.empty() || extension.find('/') != std::string::npos) {
            problem = "not a file extension: " + value;
        }
        if (!request.extensionGiven) {
            archive.search.extensions.clear();
            request.extensionGiven = true;
        }
        archive.search.extensions.push_back(extension);
    }
    return true;
}

// Fills `request`; returns an error text for a bad command line.
std::string parse(const std::vector<std::string>& arguments, Request& request) {
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool isOption = !optionsEnded && a.size() > 1 && a[0] == '-';
        if (!isOption) {
            request.files.push_back(a);
            continue;
        }
        std::string problem;
        if (parseArchiveOption(arguments, i, request, problem)) {
            if (!problem.empty()) {
                return problem;
            }
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "-h" || a == "--help") {
            request.help = true;
        } else if (a == "--version") {
            request.version = true;
        } else if (a == "--json") {
            request.json = true;
        } else if (a == "--nested") {
            request.nested = true;
            request.archive.nested = true;
        } else if (a == "-a") {
            request.all = true;
        } else if (a == "--thumbnail") {
            const std::optional<uint16_t> size =
                i + 1 < arguments.size() ? parseId(arguments[i + 1]) : std::nullopt;
            if (!size || *size < 1) {
                return "--thumbnail needs a size from 1 to " + std::to_string(kMaxThumbnailSize);
            }
            request.thumbnailSize = *size;
            ++i;
        } else if (a == "--png-level") {
            const std::optional<uint16_t> level =
                i + 1 < arguments.size() ? parseId(arguments[i + 1]) : std::nullopt;
            if (!level || *level > kMaxPngLevel) {
                return "--png-level needs a number from 0 to 12";
            }
            request.pngLevel = *level;
            ++i;
        } else if (a == "-j" || a == "-p" || a == "-o") {
            if (i + 1 >= arguments.size()) {
                return a + " needs a value";
            }
            const std::string& value = arguments[++i];
            if (a == "-o") {
                if (request.output) {
                    return "-o given twice";
                }
                request.output = value;
                continue;
            }
            if (request.kind) {
                return "give one image id only";
            }
            const std::optional<uint16_t> id = parseId(value);
            if (!id) {
                return "not an image id: " + value;
            }
            request.kind = a == "-j" ? ImageKind::Jpeg : ImageKind::Png;
            request.id = *id;
        } else {
            return "unknown option " + a;
        }
    }
    if (request.help || request.version) {
        return {};
    }
    if (request.files.empty()) {
        return "no file given";
    }
    if (request.thumbnailSize) {
        if (request.all || request.kind || request.json || request.output || request.nested ||
            !request.archiveOption.empty()) {
            return "--thumbnail goes with FILE OUT.png only";
        }
        return request.files.size() == 2 ? "" : "--thumbnail needs FILE and OUT.png";
    }
    if (request.files.size() > 1 && !request.all) {
        return "more than one file given";
    }
    if (!request.archiveOption.empty() && !request.all) {
        return request.archiveOption + " goes with -a";
    }
    if (request.archive.resume && !request.archive.manifest) {
        return "--resume needs --manifest FILE";
    }
    if (request.archive.dedupe == Dedupe::Skip && !request.archive.manifest) {
        return "--dedupe=skip needs --manifest FILE"; // the only record of what it skips
    }
    if (request.nested && !request.all && !request.json) {
        return "--nested goes with -a or --json";
    }
    if (request.all && (request.kind || request.json)) {
        return "-a goes with -o DIR only";
    }
    if ((request.kind.has_value() || request.all) != request.output.has_value()) {
        return request.output ? "-o goes with -j, -p or -a" : "-o is missing";
    }
    if (request.kind && request.json) {
        return "--json goes with listing only";
    }
    return {};
}

void report(std::FILE* err, const std::string& file, const std::string& text) {
    std::fprintf(err, "swfextract: %s: %s\n", file.c_str(), text.c_str());
}

int list(const Request& request, std::FILE* out, std::FILE* err) {
    // In a run, the listing also makes every picture for the calls that follow.
    const std::optional<RunFolder> run = RunFolder::fromEnvironment();
    const Catalog catalog = run && !request.nested
                                ? listAndPrepare(request.file(), *run, 2, {}, request.limits)
                                : readCatalog(request.file(), request.nested, request.limits);
    const std::string text = request.json
                                 ? formatJsonListing(request.file(), catalog, request.nested)
                                 : formatListing(request.file(), catalog);
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        report(err, request.file(),
               std::string("cannot write the listing: ") + std::strerror(errno));
        return 1;
    }
    for (const std::string& warning : catalog.warnings) {
        report(err, request.file(), "warning: " + warning);
    }
    for (const std::string& failure : catalog.nestedFailures) {
        report(err, request.file(), failure);
    }
    if (!catalog.damage.empty()) {
        report(err, request.file(), catalog.damage);
        return 1;
    }
    return catalog.nestedFailures.empty() ? 0 : 1;
}

int extract(const Request& request, std::FILE* err) {
    if (const std::optional<RunFolder> run = RunFolder::fromEnvironment()) {
        if (const auto picture = run->take(request.file(), request.id, *request.kind)) {
            writeNamedOutput(*request.output, picture->bytes());
            run->remove(request.file(), request.id, *request.kind);
            return 0;
        }
    }
    std::vector<std::string> warnings;
    const Picture image =
        extractBitmap(request.file(), request.id, *request.kind, warnings, request.limits);
    // Embedded data is written as the file holds it, damaged or not; the
    // damage, first, is what the caller shows.
    writeNamedOutput(*request.output, image.bytes());
    if (!image.damage().empty()) {
        report(err, request.file(), image.damage());
    }
    for (const std::string& warning : warnings) {
        report(err, request.file(), "warning: " + warning);
    }
    return image.damage().empty() ? 0 : 1;
}

int thumbnail(const Request& request, std::FILE* err) {
    const std::string& output = request.files[1];
    const Thumbnail made = makeThumbnail(request.file(), *request.thumbnailSize, request.limits);
    if (made.png.empty()) {
        report(err, request.file(), made.failure);
        return 1;
    }
    writeNamedOutput(output, made.png);
    for (const std::string& warning : made.warnings) {
        report(err, request.file(), "warning: " + warning);
    }
    return 0;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes the folder -a writes into, with any missing parents (as mkdir -p does,
// under the user's umask). A path that is there and is no folder, or a link to
// nothing, is refused: nothing is made through it.
bool makeOutputFolder(const std::string& folder, std::FILE* err) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return true;
        }
        report(err, folder, std::strerror(ENOTDIR));
        return false;
    }
    if (errno != ENOENT) {
        report(err, folder, std::strerror(errno));
        return false;
    }
    if (::lstat(folder.c_str(), &info) == 0) {
        report(err, folder, "a link to something that does not exist");
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        report(err, folder, "cannot make the folder: " + error.message());
        return false;
    }
    return true;
}

int extractEverything(const Request& request, std::FILE* err) {
    if (!makeOutputFolder(*request.output, err)) {
        return 1;
    }
    // One file and nothing more asked: written as it always was, without a
    // summary. Anything else is a run over many files.
    if (request.files.size() > 1 || !request.archiveOption.empty() || request.nested ||
        isFolder(request.file())) {
        ArchiveRequest archive = request.archive;
        archive.paths = request.files;
        archive.output = *request.output;
        archive.limits = request.limits;
        return runArchive(archive, err, ::isatty(::fileno(err)) == 1);
    }
    const ExtractAllResult result = extractAll(request.file(), *request.output, 2, request.limits);
    for (const std::string& warning : result.warnings) {
        report(err, request.file(), "warning: " + warning);
    }
    for (const std::string& failure : result.failures) {
        report(err, request.file(), failure);
    }
    return result.failures.empty() ? 0 : 1;
}

} // namespace

int runCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    return runCommandLine(arguments, out, err, Limits{});
}

int runCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                   const Limits& limits) {
    Request request;
    request.limits = limits;
    const std::string problem = parse(arguments, request);
    if (!problem.empty()) {
        std::fprintf(err, "swfextract: %s\n%s\n", problem.c_str(), kUsage);
        return 2;
    }
    if (request.help) {
        std::fprintf(out, "%s\n%s", kUsage, kHelp);
        return 0;
    }
    if (request.version) {
        std::fprintf(out, "%s\n", kVersion);
        return 0;
    }
    if (request.pngLevel) {
        setPngLevel(*request.pngLevel);
    }
    try {
        if (request.all) {
            return extractEverything(request, err);
        }
        if (request.thumbnailSize) {
            return thumbnail(request, err);
        }
        return request.kind ? extract(request, err) : list(request, out, err);
    } catch (const SwfError& error) {
        report(err, request.file(), error.what());
    } catch (const std::bad_alloc&) {
        report(err, request.file(), "not enough memory");
    }
    return 1;
}

} // namespace swf
