#include "CommandLine.h"

#include "AtomicFile.h"
#include "Catalog.h"
#include "ExtractAll.h"
#include "Listing.h"
#include "PngWriter.h"
#include "Preparation.h"
#include "RunFolder.h"
#include "SwfError.h"

#include <charconv>
#include <optional>

namespace swf {

namespace {

constexpr const char* kVersion = "swfextract " PICTAVON_VERSION;
constexpr const char* kUsage =
    "usage: swfextract [--json] FILE | swfextract (-j ID | -p ID) FILE -o OUT | "
    "swfextract -a FILE -o DIR";
constexpr const char* kHelp =
    "Lists and extracts the bitmap images of an SWF file.\n"
    "\n"
    "  swfextract FILE               list the image ids, one line per kind\n"
    "  swfextract --json FILE        list every image with its details, as JSON\n"
    "  swfextract -j ID FILE -o OUT  write the JPEG image with that id to OUT\n"
    "  swfextract -p ID FILE -o OUT  write the PNG image with that id to OUT\n"
    "  swfextract -a FILE -o DIR     write every image into DIR in one pass, named\n"
    "                                after the file: NAME_ID.jpg or NAME_ID.png\n"
    "  --png-level N                 PNG compression from 0 (none) to 12 (smallest,\n"
    "                                slowest); unless given, 1 for photos, 4 for art\n"
    "  swfextract -h | --help | --version\n"
    "\n"
    "Options may come in any order; -- ends them. Exit status: 0 done, 1 the file\n"
    "or the image could not be read or written (a message says why), 2 a bad\n"
    "command line.\n";

struct Request {
    bool help = false;
    bool version = false;
    bool json = false;
    bool all = false;
    std::optional<ImageKind> kind;
    uint16_t id = 0;
    std::optional<std::string> output;
    std::optional<std::string> file;
    std::optional<int> pngLevel;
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

// Fills `request`; returns an error text for a bad command line.
std::string parse(const std::vector<std::string>& arguments, Request& request) {
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool isOption = !optionsEnded && a.size() > 1 && a[0] == '-';
        if (!isOption) {
            if (request.file) {
                return "more than one file given";
            }
            request.file = a;
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "-h" || a == "--help") {
            request.help = true;
        } else if (a == "--version") {
            request.version = true;
        } else if (a == "--json") {
            request.json = true;
        } else if (a == "-a") {
            request.all = true;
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
    if (!request.file) {
        return "no file given";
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
    const Catalog catalog = run ? listAndPrepare(*request.file, *run) : readCatalog(*request.file);
    const std::string text = request.json ? formatJsonListing(*request.file, catalog)
                                          : formatListing(*request.file, catalog);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
    for (const std::string& warning : catalog.warnings) {
        report(err, *request.file, "warning: " + warning);
    }
    if (!catalog.damage.empty()) {
        report(err, *request.file, catalog.damage);
        return 1;
    }
    return 0;
}

int extract(const Request& request, std::FILE* err) {
    if (const std::optional<RunFolder> run = RunFolder::fromEnvironment()) {
        if (const auto picture = run->take(*request.file, request.id, *request.kind)) {
            writeFileAtomically(*request.output, picture->bytes());
            run->remove(*request.file, request.id, *request.kind);
            return 0;
        }
    }
    std::vector<std::string> warnings;
    const std::vector<uint8_t> image =
        extractBitmap(*request.file, request.id, *request.kind, warnings);
    for (const std::string& warning : warnings) {
        report(err, *request.file, "warning: " + warning);
    }
    writeFileAtomically(*request.output, image);
    return 0;
}

int extractEverything(const Request& request, std::FILE* err) {
    const ExtractAllResult result = extractAll(*request.file, *request.output);
    for (const std::string& warning : result.warnings) {
        report(err, *request.file, "warning: " + warning);
    }
    for (const std::string& failure : result.failures) {
        report(err, *request.file, failure);
    }
    return result.failures.empty() ? 0 : 1;
}

} // namespace

int runCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    Request request;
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
        return request.kind ? extract(request, err) : list(request, out, err);
    } catch (const SwfError& error) {
        report(err, *request.file, error.what());
    } catch (const std::bad_alloc&) {
        report(err, *request.file, "not enough memory");
    }
    return 1;
}

} // namespace swf
