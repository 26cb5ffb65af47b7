/*
 * Reads the command line into a Request by way of one table, kOptions. For each option, the table
 * gives whether it takes a value, the modes that take it, the text that refuses it, the precedence
 * of that complaint, the function that reads it and its help rows. readCommandLine calls
 * readOptions, which stops at the first problem a take function returns. It then calls chooseMode
 * and complaints, which checks every given option against the chosen mode, the number of files and
 * the options' requirements. Of all the complaints, the one that sorts first is the only message.
 * optionsHelp and optionNames read the same table in its order.
 */
#include "Options.h"

#include "PngWriter.h"
#include "Thumbnail.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace swf {

namespace {

constexpr unsigned inMode(Mode mode) {
    // One bit per Mode; an option's modes field is a mask of these bits.
    return 1u << unsigned(mode);
}
constexpr unsigned kList = inMode(Mode::List);
constexpr unsigned kOne = inMode(Mode::One);
constexpr unsigned kAll = inMode(Mode::All);
constexpr unsigned kThumbnail = inMode(Mode::Thumbnail);
constexpr unsigned kEveryMode = kList | kOne | kAll | kThumbnail;

// Which complaint about a bad command line is made, when it has several: the
// first in this order (of equal ones, the one about the earliest option).
enum class Precedence {
    // A Precedence of {} is NoFile, the zero value; options given kNotRefused are never refused in
    // listing or one picture's extraction, so it is never compared.
    NoFile,
    Thumbnail,   // an option --thumbnail does not take
    FileCount,   // more files than the mode takes, or fewer
    ArchiveOnly, // an option only -a takes, without -a
    Requirement, // an option given without the one it needs
    AllOnly,     // -j, -p or --json with -a
    Output,      // -o where it is not taken, or missing where it is needed
    ListingOnly, // --json with -j or -p
};

enum class Value {
    None,
    // For --thumbnail and --png-level given last: the value is "", which their parsers refuse with
    // the message about the range.
    Needed,        // "NAME needs a value" when there is none
    EmptyIfMissing // a missing value is read as an empty one, which the option refuses
};

using Take = std::string (*)(Request&, const std::string& name, const std::string& value);

// An option: its value, the modes that take it, what listing or one
// picture's extraction says of it when they do not ("NAME" and this), and its
// rows in --help (see optionsHelp; none where another option's rows name it).
struct Option {
    std::string_view name;
    Value value;
    unsigned modes;
    const char* refusal;
    Precedence precedence;
    Take take;
    std::string_view help;
};

std::optional<uint16_t> parseId(const std::string& text) {
    unsigned value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    // from_chars on an unsigned refuses a sign, and trailing text or a value over 65535 is refused
    // here: "70000", "-1" and "12a" give nullopt. Sizes, levels and job counts use this parser
    // too.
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
    // Bounded only by uint32_t: from_chars reports a value that overflows.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::string takeImage(Request& request, const std::string& name, const std::string& value) {
    // A second -j or -p finds the kind already set.
    if (request.kind) {
        return "give one image id only";
    }
    const std::optional<uint16_t> id = parseId(value);
    if (!id) {
        return "not an image id: " + value;
    }
    // Only the -j and -p rows use this function, so any name other than -j means PNG.
    request.kind = name == "-j" ? ImageKind::Jpeg : ImageKind::Png;
    request.id = *id;
    return {};
}

std::string takeOutput(Request& request, const std::string&, const std::string& value) {
    if (request.output) {
        return "-o given twice";
    }
    request.output = value;
    return {};
}

std::string takeThumbnail(Request& request, const std::string&, const std::string& value) {
    const std::optional<uint16_t> size = parseId(value);
    // Setting thumbnailSize is what makes chooseMode pick Thumbnail; 0 is refused here.
    if (!size || *size < 1) {
        return "--thumbnail needs a size from 1 to " + std::to_string(kMaxThumbnailSize);
    }
    request.thumbnailSize = *size;
    return {};
}

std::string takePngLevel(Request& request, const std::string&, const std::string& value) {
    const std::optional<uint16_t> level = parseId(value);
    if (!level || *level > kMaxPngLevel) {
        return "--png-level needs a number from 0 to 12";
    }
    request.pngLevel = *level;
    return {};
}

std::string takeJobs(Request& request, const std::string&, const std::string& value) {
    const std::optional<uint16_t> jobs = parseId(value);
    // Jobs are taken only from 1 to 1024: "0" and "2000" are refused.
    if (!jobs || *jobs < 1 || *jobs > 1024) {
        return "-J needs a number from 1 to 1024";
    }
    request.archive.jobs = *jobs;
    return {};
}

std::string takeShard(Request& request, const std::string&, const std::string& value) {
    const size_t slash = value.find('/');
    // Both numbers come from around the first slash: "3/4" gives shard 3 of 4; "0/4", "5/4" and
    // "3" are refused.
    const std::optional<uint32_t> shard =
        slash == std::string::npos ? std::nullopt : parseNumber(value.substr(0, slash));
    const std::optional<uint32_t> shards =
        slash == std::string::npos ? std::nullopt : parseNumber(value.substr(slash + 1));
    if (!shard || !shards || *shard < 1 || *shard > *shards) {
        return "--shard needs K/N, two numbers with 1 <= K <= N";
    }
    request.archive.search.shard = *shard;
    request.archive.search.shards = *shards;
    return {};
}

std::string takeManifest(Request& request, const std::string&, const std::string& value) {
    if (request.archive.manifest) {
        return "--manifest given twice";
    }
    request.archive.manifest = value;
    return {};
}

std::string takeExtension(Request& request, const std::string&, const std::string& value) {
    // A leading dot is dropped, so ".swf" and "swf" are the same; "." and "a/b" are refused.
    const std::string extension = value.starts_with('.') ? value.substr(1) : value;
    if (extension.empty() || extension.find('/') != std::string::npos) {
        return "not a file extension: " + value;
    }
    // The first --ext replaces the default extensions, and later ones add to it: "--ext fla --ext
    // swf" takes both.
    if (!request.extensionGiven) {
        request.archive.search.extensions.clear();
        request.extensionGiven = true;
    }
    request.archive.search.extensions.push_back(extension);
    return {};
}

std::string takeFlag(Request& request, const std::string& name, const std::string&) {
    ArchiveRequest& archive = request.archive;
    if (name == "-h" || name == "--help") {
        request.help = true;
    } else if (name == "--version") {
        request.version = true;
    } else if (name == "--json") {
        request.json = true;
    } else if (name == "--nested") {
        // --nested sets both the listing's and the archive run's flag, since both modes read it.
        request.nested = archive.nested = true;
    } else if (name == "--flat") {
        archive.search.flat = true;
    } else if (name == "--resume") {
        archive.resume = true;
    } else if (name == "--name-by-symbol") {
        // Naming by symbol also makes the search collect the names the file links.
        archive.nameBySymbol = archive.search.linkedNames = true;
    } else if (name.starts_with("--dedupe")) {
        // "--dedupe" and "--dedupe=link" both mean Link.
        archive.dedupe = name == "--dedupe=skip" ? Dedupe::Skip : Dedupe::Link;
    }
    return {}; // -a chooses its mode by being given
}

// Short names for the table rows below.
constexpr Value kFlag = Value::None;
constexpr Precedence kArchive = Precedence::ArchiveOnly;
constexpr const char* kWithA = " goes with -a";
// For the options listing and one picture's extraction never refuse.
constexpr Precedence kNotRefused = {};

// Every option, in the order --help gives them; a name is matched whole, never
// abbreviated. A help row is its synopsis, a tab and its text; a row that
// starts with a tab goes on with the text of the row before.
const Option kOptions[] = {
    {"--json", kFlag, kList, " goes with listing only", Precedence::ListingOnly, takeFlag,
     "swfextract --json FILE\tlist every image with its details, as JSON"},
    {"-j", Value::Needed, kOne, "", kNotRefused, takeImage,
     "swfextract -j ID FILE -o OUT\twrite the JPEG image with that id to OUT"},
    {"-p", Value::Needed, kOne, "", kNotRefused, takeImage,
     "swfextract -p ID FILE -o OUT\twrite the PNG image with that id to OUT"},
    {"-a", kFlag, kAll, "", kNotRefused, takeFlag,
     "swfextract -a FILE -o DIR\twrite every image into DIR in one pass, named\n"
     "\tafter the file: NAME_ID.jpg or NAME_ID.png\n"
     "swfextract -a PATH... -o DIR\tthe same for many files and folders (walked\n"
     "\trecursively): a folder's files go below DIR in\n"
     "\ta tree like the folder's, one folder per file"},
    // In the rows of -j, -p and -a.
    {"-o", Value::Needed, kOne | kAll, " goes with -j, -p or -a", Precedence::Output, takeOutput,
     ""},
    {"--flat", kFlag, kAll, kWithA, kArchive, takeFlag,
     "--flat\tevery picture straight into DIR instead"},
    {"--ext", Value::Needed, kAll, kWithA, kArchive, takeExtension,
     "--ext EXT\tthe files taken from folders: *.EXT (default\n"
     "\tswf; '*' takes every file; may be repeated)"},
    {"-J", Value::Needed, kAll, kWithA, kArchive, takeJobs,
     "-J N\tN files at once (default: one per processor)"},
    {"--manifest", Value::Needed, kAll, kWithA, kArchive, takeManifest,
     "--manifest FILE\trecord every picture and failure, as JSON Lines"},
    {"--resume", kFlag, kAll, kWithA, kArchive, takeFlag,
     "--resume\tskip the files FILE records as done, unchanged"},
    {"--dedupe", kFlag, kAll, kWithA, kArchive, takeFlag,
     "--dedupe[=link|=skip]\ta picture already written in this run becomes a\n"
     "\thard link to it (=skip: only recorded in the\n"
     "\tmanifest, which it needs)"},
    {"--dedupe=link", kFlag, kAll, kWithA, kArchive, takeFlag, ""},
    {"--dedupe=skip", kFlag, kAll, kWithA, kArchive, takeFlag, ""},
    {"--name-by-symbol", kFlag, kAll, kWithA, kArchive, takeFlag,
     "--name-by-symbol\ta picture the file links a name to (a class or\n"
     "\tan export name) is written BASE_ID_NAME.jpg or\n"
     "\t.png, the name made safe for a file name"},
    // With -a, or with --json (a requirement below).
    {"--nested", kFlag, kList | kOne | kAll, "", kNotRefused, takeFlag,
     "--nested\twith -a or --json: also the pictures of movies\n"
     "\tinside DefineBinaryData tags (BASE_binID_ID.ext,\n"
     "\tup to 4 levels deep) and the PNG, JPEG and GIF\n"
     "\tfiles such tags hold (BASE_binID.ext)"},
    {"--shard", Value::Needed, kAll, kWithA, kArchive, takeShard,
     "--shard K/N\tonly the files of shard K of N, named as in the\n"
     "\twhole run: N such runs, one per machine, do the\n"
     "\twhole run between them (see the manual page)"},
    {"--thumbnail", Value::EmptyIfMissing, kThumbnail, "", kNotRefused, takeThumbnail,
     "swfextract --thumbnail SIZE FILE OUT.png\twrite a picture of the file's largest image,\n"
     "\tat most SIZE x SIZE pixels, to OUT.png"},
    {"--png-level", Value::EmptyIfMissing, kEveryMode, "", kNotRefused, takePngLevel,
     "--png-level N\tPNG compression from 0 (none) to 12 (smallest,\n"
     "\tslowest); unless given, drawn art at level 2\n"
     "\tand photos by ISA-L's vector coder, faster than\n"
     "\tlevel 1 for somewhat larger files"},
    {"-h", kFlag, kEveryMode, "", kNotRefused, takeFlag, "swfextract -h | --help | --version"},
    {"--help", kFlag, kEveryMode, "", kNotRefused, takeFlag, ""},
    {"--version", kFlag, kEveryMode, "", kNotRefused, takeFlag, ""},
};

const Option* findOption(const std::string& name) {
    // A linear search on exact names, so "--dedupe=skip" matches its own row and "--dedup" matches
    // none.
    for (const Option& option : kOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Reads the options and files in order; returns the first option's problem.
std::string readOptions(const std::vector<std::string>& arguments, Request& request,
                        std::vector<const Option*>& given) {
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // An argument shorter than two characters or not starting with '-' is a file, so "-" alone
        // is a file; after "--", every argument is a file.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            request.files.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        const Option* option = findOption(a);
        if (!option) {
            return "unknown option " + a;
        }
        std::string value;
        if (option->value != Value::None) {
            if (i + 1 < arguments.size()) {
                // The next argument is the value even when it looks like an option: "-o -j" makes
                // the output "-j".
                value = arguments[++i];
            } else if (option->value == Value::Needed) {
                return a + " needs a value";
            }
        }
        // given keeps the options in command-line order; a Complaint's position is an index into
        // it.
        given.push_back(option);
        // Any option only -a takes marks the request, and extractEverything then chooses an
        // archive run even for one file.
        request.archiveOptions |= option->precedence == kArchive;
        // The first problem ends the reading; later arguments are not looked at.
        if (std::string problem = option->take(request, a, value); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

Mode chooseMode(const Request& request, const std::vector<const Option*>& given) {
    const auto has = [&](std::string_view name) {
        return std::any_of(given.begin(), given.end(),
                           [&](const Option* option) { return option->name == name; });
    };
    // --thumbnail wins over -a: with "--thumbnail 64 -a", the mode is Thumbnail, and -a is then
    // refused.
    if (request.thumbnailSize) {
        return Mode::Thumbnail;
    }
    if (has("-a")) {
        return Mode::All;
    }
    return request.kind ? Mode::One : Mode::List;
}

struct Complaint {
    Precedence precedence;
    size_t position; // of the option it is about
    std::string text;
    // Lower precedence first, then the earlier option; this is the order min_element uses.
    bool operator<(const Complaint& other) const {
        return precedence != other.precedence ? precedence < other.precedence
                                              : position < other.position;
    }
};

// What the options given say of each other in the mode they chose.
std::vector<Complaint> complaints(const Request& request, const std::vector<const Option*>& given) {
    std::vector<Complaint> found;
    const Mode mode = request.mode;
    for (size_t i = 0; i < given.size(); ++i) {
        const Option& option = *given[i];
        // An option its mode takes draws no complaint.
        if (option.modes & inMode(mode)) {
            continue;
        }
        // In Thumbnail and All modes, the message is about the mode, whatever the option: "-a
        // --json f -o d" gives "-a goes with -o DIR only".
        if (mode == Mode::Thumbnail) {
            found.push_back({Precedence::Thumbnail, i, "--thumbnail goes with FILE OUT.png only"});
        } else if (mode == Mode::All) {
            found.push_back({Precedence::AllOnly, i, "-a goes with -o DIR only"});
        } else {
            // In listing or one picture's extraction, the message is the option's name and its
            // refusal, for example "--flat goes with -a".
            found.push_back({option.precedence, i, std::string(option.name) + option.refusal});
        }
    }
    // No file at all is the first complaint of any.
    if (request.files.empty()) {
        found.push_back({Precedence::NoFile, 0, "no file given"});
    } else if (mode == Mode::Thumbnail && request.files.size() != 2) {
        found.push_back({Precedence::FileCount, 0, "--thumbnail needs FILE and OUT.png"});
    } else if ((mode == Mode::List || mode == Mode::One) && request.files.size() > 1) {
        found.push_back({Precedence::FileCount, 0, "more than one file given"});
    }
    const ArchiveRequest& archive = request.archive;
    // The fixed positions 0, 1 and 2 order these requirements among themselves when several apply.
    if (archive.resume && !archive.manifest) {
        found.push_back({Precedence::Requirement, 0, "--resume needs --manifest FILE"});
    }
    if (archive.dedupe == Dedupe::Skip && !archive.manifest) {
        // The manifest is the only record of what it skips.
        found.push_back({Precedence::Requirement, 1, "--dedupe=skip needs --manifest FILE"});
    }
    if (request.nested && mode != Mode::All && !request.json) {
        found.push_back({Precedence::Requirement, 2, "--nested goes with -a or --json"});
    }
    // Only -j, -p and -a need -o.
    if ((mode == Mode::One || mode == Mode::All) && !request.output) {
        found.push_back({Precedence::Output, 0, "-o is missing"});
    }
    return found;
}

// Where a help row's text starts; a synopsis too long to leave two spaces
// before it has its text on the next line.
constexpr size_t kHelpColumn = 32;

void appendHelpRow(std::string& help, std::string_view row) {
    const size_t tab = row.find('\t');
    std::string line;
    // A row starting with a tab has no synopsis, so its text goes on under the text of the row
    // before.
    if (tab != 0) {
        line = "  " + std::string(row.substr(0, tab));
    }
    if (tab != std::string_view::npos) {
        // Room for two spaces is needed: "  swfextract -j ID FILE -o OUT" is 30 characters, and 30
        // + 2 is not over 32, so it shares its line. The --thumbnail synopsis is longer and gets a
        // line of its own.
        if (line.size() + 2 > kHelpColumn) {
            help += line + "\n";
            line.clear();
        }
        // A row with no tab, such as the -h row, is only its synopsis, never padded.
        line.resize(kHelpColumn, ' ');
        line += row.substr(tab + 1);
    }
    help += line + "\n";
}

} // namespace

std::string optionsHelp() {
    std::string help;
    for (const Option& option : kOptions) {
        // Rows are split on line feeds; a row with an empty help adds nothing.
        std::string_view rows = option.help;
        while (!rows.empty()) {
            const size_t end = std::min(rows.find('\n'), rows.size());
            appendHelpRow(help, rows.substr(0, end));
            rows.remove_prefix(std::min(end + 1, rows.size()));
        }
    }
    return help;
}

// Every name in table order, including -o and the --dedupe=link and --dedupe=skip rows.
std::vector<std::string_view> optionNames() {
    std::vector<std::string_view> names;
    for (const Option& option : kOptions) {
        names.push_back(option.name);
    }
    return names;
}

std::string readCommandLine(const std::vector<std::string>& arguments, Request& request) {
    std::vector<const Option*> given;
    if (std::string problem = readOptions(arguments, request, given); !problem.empty()) {
        return problem;
    }
    // Help and version skip choosing the mode and the complaints, so "-h" with no file is
    // accepted.
    if (request.help || request.version) {
        return {};
    }
    request.mode = chooseMode(request, given);
    const std::vector<Complaint> found = complaints(request, given);
    // Of all the complaints, only the one that sorts first is returned.
    return found.empty() ? std::string() : std::min_element(found.begin(), found.end())->text;
}

} // namespace swf
