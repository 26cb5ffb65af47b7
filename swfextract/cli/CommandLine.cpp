/*
 * Runs one command line: readCommandLine fills a Request, and then one of four paths runs: a
 * listing, one picture's extraction, every picture (-a), or a thumbnail. Each path writes its
 * output first and then reports warnings and failures on err through report, so every message line
 * has the prefix and a path. Each path turns what it found into an exit status. A SwfError or
 * bad_alloc thrown on any path becomes one message and the failed status. When the environment
 * names a run folder, a listing fills it and a later -j or -p call takes its picture from it
 * before reading the SWF itself.
 */
#include "CommandLine.h"

#include "ArchiveRun.h"
#include "AtomicFile.h"
#include "Catalog.h"
#include "ExitStatus.h"
#include "ExtractAll.h"
#include "Listing.h"
#include "Options.h"
#include "PictavonVersion.h"
#include "Preparation.h"
#include "RunFolder.h"
#include "SwfError.h"
#include "Thumbnail.h"
#include "ToolCall.h"
#include "ToolContext.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace swf {

namespace {

constexpr const char* kVersion = "swfextract " PICTAVON_VERSION;
// Printed after the problem of a bad command line, and as the first line of --help.
constexpr const char* kUsage =
    "usage: swfextract [--json [--nested]] FILE | swfextract (-j ID | -p ID) FILE -o OUT | "
    "swfextract -a [--flat] [--ext EXT] [-J N] [--manifest FILE [--resume]] [--dedupe[=skip]] "
    "[--name-by-symbol] [--nested] [--shard K/N] "
    "PATH... -o DIR | swfextract --thumbnail SIZE FILE OUT.png";
// --help: this, the options' rows (optionsHelp) and kHelpEnd.
constexpr const char* kHelpBegin =
    "Lists and extracts the bitmap images of an SWF file.\n"
    "\n"
    "  swfextract FILE               list the image ids, one line per kind\n";
constexpr const char* kHelpEnd =
    "\n"
    "Options may come in any order; -- ends them. Exit status: 0 done, 1 a file\n"
    "or an image could not be read or written (a message names each such file),\n"
    "2 a bad command line, 3 -j or -p wrote the image as the file stores it, but\n"
    "its data is damaged (a message says how).\n";

void report(std::FILE* err, const std::string& file, const std::string& text) {
    swfextract_message(err, file.c_str(), text.c_str());
}

int list(const Request& request, const ToolContext& context, std::FILE* out, std::FILE* err) {
    // In a run, the listing also makes every picture for the calls that follow.
    const std::optional<RunFolder> run = RunFolder::fromEnvironment();
    // Only a listing without --nested fills the run folder; a nested listing is read as one
    // outside a run and leaves nothing there for later calls.
    const Catalog catalog = run && !request.nested
                                ? listAndPrepare(request.file(), *run, 2, {}, context)
                                : readCatalog(request.file(), request.nested, context);
    const std::string text = request.json
                                 ? formatJsonListing(request.file(), catalog, request.nested)
                                 : formatListing(request.file(), catalog);
    // The listing is written and flushed before any message; if that fails, errno from fwrite or
    // fflush is reported and no warnings follow.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        report(err, request.file(),
               std::string("cannot write the listing: ") + std::strerror(errno));
        return SWFEXTRACT_EXIT_FAILED;
    }
    for (const std::string& warning : catalog.warnings) {
        report(err, request.file(), "warning: " + warning);
    }
    for (const std::string& failure : catalog.nestedFailures) {
        report(err, request.file(), failure);
    }
    // Damage is reported after the nested failures, and the status is failed either way; without
    // damage, any nested failure alone still makes it failed.
    if (!catalog.damage.empty()) {
        report(err, request.file(), catalog.damage);
        return SWFEXTRACT_EXIT_FAILED;
    }
    return catalog.nestedFailures.empty() ? SWFEXTRACT_EXIT_DONE : SWFEXTRACT_EXIT_FAILED;
}

int extract(const Request& request, const ToolContext& context, std::FILE* err) {
    if (const std::optional<RunFolder> run = RunFolder::fromEnvironment()) {
        // A picture found in the run folder is written as it is, with no messages, and only then
        // removed, so if writing throws, the entry stays for another call. When take finds
        // nothing, the picture is read from the SWF below.
        if (const auto picture = run->take(request.file(), request.id, *request.kind)) {
            writeNamedOutput(*request.output, picture->bytes());
            run->remove(request.file(), request.id, *request.kind);
            return SWFEXTRACT_EXIT_DONE;
        }
    }
    std::vector<std::string> warnings;
    const Picture image =
        extractBitmap(request.file(), request.id, *request.kind, warnings, context);
    // Embedded data is written as the file holds it, damaged or not; the
    // damage, first, is what the caller shows.
    writeNamedOutput(*request.output, image.bytes());
    if (!image.damage().empty()) {
        report(err, request.file(), image.damage());
    }
    for (const std::string& warning : warnings) {
        report(err, request.file(), "warning: " + warning);
    }
    // The damaged-but-written status is chosen only when the bytes went out and damage() is not
    // empty; warnings alone still give done.
    return image.damage().empty() ? SWFEXTRACT_EXIT_DONE : SWFEXTRACT_EXIT_WRITTEN_DAMAGED;
}

int thumbnail(const Request& request, const ToolContext& context, std::FILE* err) {
    // files[1] is OUT.png: the option checks let a thumbnail call through only with exactly two
    // files.
    const std::string& output = request.files[1];
    const Thumbnail made = makeThumbnail(request.file(), *request.thumbnailSize, context);
    // An empty PNG means nothing was made; failure says why, and no output file is written.
    if (made.png.empty()) {
        report(err, request.file(), made.failure);
        return SWFEXTRACT_EXIT_FAILED;
    }
    writeNamedOutput(output, made.png);
    for (const std::string& warning : made.warnings) {
        report(err, request.file(), "warning: " + warning);
    }
    return SWFEXTRACT_EXIT_DONE;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder here.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes the folder -a writes into, with any missing parents (as mkdir -p does,
// under the user's umask). A path that is there and is no folder, or a link to
// nothing, is refused: nothing is made through it.
bool makeOutputFolder(const std::string& folder, std::FILE* err) {
    struct stat info {};
    // stat follows links, so an existing folder, or a link to one, is used as it is.
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return true;
        }
        report(err, folder, std::strerror(ENOTDIR));
        return false;
    }
    // Any stat error other than ENOENT (for example EACCES or ELOOP) is reported with errno still
    // holding stat's error.
    if (errno != ENOENT) {
        report(err, folder, std::strerror(errno));
        return false;
    }
    // stat found nothing, but lstat finds the path itself, so it is a dangling link.
    if (::lstat(folder.c_str(), &info) == 0) {
        report(err, folder, "a link to something that does not exist");
        return false;
    }
    std::error_code error;
    // The error_code overload reports failure in `error` and does not throw, so the message can
    // name the folder.
    std::filesystem::create_directories(folder, error);
    if (error) {
        report(err, folder, "cannot make the folder: " + error.message());
        return false;
    }
    return true;
}

int extractEverything(const Request& request, const ToolContext& context, std::FILE* err) {
    if (!makeOutputFolder(*request.output, err)) {
        return SWFEXTRACT_EXIT_FAILED;
    }
    // One file and nothing more asked: written as it always was, without a
    // summary. Anything else is a run over many files.
    if (request.files.size() > 1 || request.archiveOptions || request.nested ||
        isFolder(request.file())) {
        // The archive settings the options filled are copied, and the paths and the output folder
        // are taken from the command line. The last argument tells runArchive whether err is a
        // terminal.
        ArchiveRequest archive = request.archive;
        archive.paths = request.files;
        archive.output = *request.output;
        return runArchive(archive, context, err, ::isatty(::fileno(err)) == 1);
    }
    // The single-file path: warnings first, then failures, and the failed status when there is any
    // failure.
    const ExtractAllResult result = extractAll(request.file(), *request.output, 2, context);
    for (const std::string& warning : result.warnings) {
        report(err, request.file(), "warning: " + warning);
    }
    for (const std::string& failure : result.failures) {
        report(err, request.file(), failure);
    }
    return result.failures.empty() ? SWFEXTRACT_EXIT_DONE : SWFEXTRACT_EXIT_FAILED;
}

} // namespace

int runCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                   const Limits& limits) {
    Request request;
    // A problem gets the message without a path, then the usage line, and the bad-command-line
    // status.
    const std::string problem = readCommandLine(arguments, request);
    if (!problem.empty()) {
        swfextract_message(err, nullptr, problem.c_str());
        std::fprintf(err, "%s\n", kUsage);
        return SWFEXTRACT_EXIT_BAD_COMMAND_LINE;
    }
    // Reached only when the arguments parsed; for example, "-h --bogus" is still an unknown
    // option.
    if (request.help) {
        std::fprintf(out, "%s\n%s%s%s", kUsage, kHelpBegin, optionsHelp().c_str(), kHelpEnd);
        return SWFEXTRACT_EXIT_DONE;
    }
    if (request.version) {
        std::fprintf(out, "%s\n", kVersion);
        return SWFEXTRACT_EXIT_DONE;
    }
    // The context is made only for a real run, from the caller's limits and the --png-level
    // option.
    const ToolContext context(limits, request.pngLevel);
    try {
        // List breaks out of the switch, so the listing is the call after it; every Mode has a
        // case.
        switch (request.mode) {
        case Mode::All:
            return extractEverything(request, context, err);
        case Mode::Thumbnail:
            return thumbnail(request, context, err);
        case Mode::One:
            return extract(request, context, err);
        case Mode::List:
            break;
        }
        return list(request, context, out, err);
    } catch (const SwfError& error) {
        // Errors thrown on any path are reported under request.file().
        report(err, request.file(), error.what());
    } catch (const std::bad_alloc&) {
        report(err, request.file(), "not enough memory");
    }
    return SWFEXTRACT_EXIT_FAILED;
}

} // namespace swf
