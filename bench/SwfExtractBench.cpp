// How listing and single-image extraction compare with bare decompression of
// the same file by the same library in this process, and the listing's peak
// memory. Usage: swfextract_bench [DATA_FOLDER] [SHARED_CORPUS]
#include "BenchInputs.h"
#include "Catalog.h"
#include "SwfFile.h"
#include "ToolContext.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <lzma.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

extern char** environ;

namespace {

// The benchmark is one run of the tool's reading, with the tool's limits.
const swf::ToolContext toolContext(swf::Limits{}, std::nullopt);

// Reads the file and decompresses its body into a scratch buffer, stopping
// after `upTo` decompressed bytes. No parsing at all.
void bareDecompress(const std::string& path, uint64_t upTo = UINT64_MAX) {
    // An unreadable or missing file just returns, so it adds only the cost of the open attempt.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return;
    }
    // Static, so the 256 KiB input and 1 MiB output buffers are allocated once and reused by every
    // call, keeping allocation out of the timings.
    static std::vector<uint8_t> in(256 * 1024), out(1 << 20);
    uint8_t header[8];
    // The first byte names the compression and bytes 1 and 2 must be "WS". The version and length
    // bytes that follow are read but not used.
    if (std::fread(header, 1, 8, file) != 8 || std::memcmp(header + 1, "WS", 2) != 0) {
        std::fclose(file);
        return;
    }
    // The count starts at 8, so it counts offsets from the start of the file, header included,
    // which is how TagPlace::end is measured.
    uint64_t produced = 8;
    // Uncompressed body: read through in 1 MiB chunks, counting bytes, until the end of the file
    // or upTo.
    if (header[0] == 'F') {
        while (produced < upTo) {
            const size_t got = std::fread(out.data(), 1, out.size(), file);
            if (got == 0) {
                break;
            }
            produced += got;
        }
    } else if (header[0] == 'C') {
        z_stream z{};
        inflateInit(&z);
        int rc = Z_OK;
        // Stops at the stream's end or an error (rc no longer Z_OK), at the end of the input, or
        // once upTo is reached. The last pass can go past upTo by up to 1 MiB: with upTo at 1.5
        // MiB the loop stops near 2 MiB.
        while (rc == Z_OK && produced < upTo) {
            if (z.avail_in == 0) {
                z.avail_in = uInt(std::fread(in.data(), 1, in.size(), file));
                z.next_in = in.data();
                if (z.avail_in == 0) {
                    break;
                }
            }
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            // What this pass wrote into the output buffer.
            produced += out.size() - z.avail_out;
        }
        inflateEnd(&z);
    } else {
        // Any other first letter is read as LZMA. After the 8-byte header come a 4-byte compressed
        // length and 5 bytes of LZMA properties, so head + 4 skips the length. A raw LZMA1 decoder
        // is built from those properties.
        uint8_t head[9];
        if (std::fread(head, 1, 9, file) == 9) {
            lzma_filter filter{LZMA_FILTER_LZMA1, nullptr};
            if (lzma_properties_decode(&filter, nullptr, head + 4, 5) != LZMA_OK) {
                std::fclose(file);
                return;
            }
            lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
            lzma_stream z = LZMA_STREAM_INIT;
            if (lzma_raw_decoder(&z, filters) != LZMA_OK) {
                std::fclose(file);
                return;
            }
            free(filter.options);
            lzma_ret rc = LZMA_OK;
            // rc stays LZMA_OK until the stream ends or fails. The loop also stops on the same
            // input and upTo limits as the zlib branch.
            while (rc == LZMA_OK && produced < upTo) {
                if (z.avail_in == 0) {
                    z.avail_in = std::fread(in.data(), 1, in.size(), file);
                    z.next_in = in.data();
                    if (z.avail_in == 0) {
                        break;
                    }
                }
                z.next_out = out.data();
                z.avail_out = out.size();
                rc = lzma_code(&z, LZMA_RUN);
                produced += out.size() - z.avail_out;
            }
            lzma_end(&z);
        }
    }
    std::fclose(file);
}

// One bitmap tag: its character id and where it ends in the decompressed file.
struct TagPlace {
    uint16_t id = 0;
    uint64_t end = 0; // decompressed offset just past the tag
};

// Where each bitmap tag ends, and the largest tag.
std::vector<TagPlace> tagPlaces(const std::string& path, uint64_t& largest) {
    std::vector<TagPlace> places;
    largest = 0;
    try {
        swf::SwfFile file(path, toolContext.limits());
        swf::Tag tag;
        // largest covers every tag that next returns. Only tags that pass isBitmapTag and have at
        // least two body bytes become places.
        while (file.next(tag, swf::isBitmapTag)) {
            largest = std::max<uint64_t>(largest, tag.length);
            if (swf::isBitmapTag(tag.code) && tag.body.size() >= 2) {
                // The id is the body's first two bytes, low byte first. The end adds the tag
                // header: 6 bytes when the length is 63 or more, otherwise 2. A tag at offset 1000
                // with length 40 ends at 1042; with length 100 it ends at 1106.
                places.push_back({uint16_t(tag.body[0] | tag.body[1] << 8),
                                  tag.offset + (tag.length >= 63 ? 6 : 2) + tag.length});
            }
        }
    } catch (const std::exception&) {
    }
    return places;
}

// Measures the peak memory of the real tool listing a file. A child process
// made at start-up runs the tool: the peak that Linux reports for a process
// includes what its parent held when it forked, so the spawner must be small.
class PeakMeter {
public:
    // If a pipe cannot be made, to_ and from_ stay -1, so every later measurement fails its write
    // and returns -1.
    explicit PeakMeter(const std::string& tool) {
        int requests[2];
        int answers[2];
        if (pipe(requests) != 0 || pipe(answers) != 0) {
            return;
        }
        if (fork() == 0) {
            // The server closes the parent's ends, so once the parent's request end closes, its
            // read sees end of file and the loop ends.
            close(requests[1]);
            close(answers[0]);
            serve(tool, requests[0], answers[1]);
            _exit(0);
        }
        close(requests[0]);
        close(answers[1]);
        to_ = requests[1];
        from_ = answers[0];
    }

    // Peak resident memory in MiB of `tool FILE`.
    double listingPeakMiB(const std::string& path) { return peakMiB({path}); }

    // Peak resident memory in MiB of the tool with these arguments; a first
    // argument NAME=VALUE is set in its environment instead.
    double peakMiB(const std::vector<std::string>& arguments) {
        // Each argument is followed by a newline, and the text is sent after its 4-byte length:
        // {"-a", "x.swf"} goes as 9 then "-a\nx.swf\n".
        std::string path;
        for (const std::string& a : arguments) {
            path += a + '\n';
        }
        const uint32_t size = uint32_t(path.size());
        // Any short write or read gives -1 instead of a peak.
        double peak = -1;
        if (write(to_, &size, sizeof size) == sizeof size &&
            write(to_, path.data(), size) == ssize_t(size) &&
            read(from_, &peak, sizeof peak) == sizeof peak) {
            return peak;
        }
        return -1;
    }

private:
    static void serve(const std::string& tool, int in, int out) {
        uint32_t size = 0;
        // One request per pass. The server stops when the request pipe closes or a request arrives
        // short.
        while (read(in, &size, sizeof size) == sizeof size) {
            std::string path(size, '\0');
            if (read(in, path.data(), size) != ssize_t(size)) {
                return;
            }
            std::vector<std::string> arguments = {tool};
            // Splits at each newline. Every argument ends with one, so the last is kept too.
            for (size_t from = 0, to; (to = path.find('\n', from)) != std::string::npos;
                 from = to + 1) {
                arguments.push_back(path.substr(from, to - from));
            }
            const pid_t pid = fork();
            if (pid == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                // A first argument that holds '=' and does not start with '/' is an environment
                // setting: "SWFEXTRACT_RUN_DIR=/d/run" sets that variable and leaves the argument
                // list. A path such as /a=b stays an argument.
                if (arguments.size() > 1 && arguments[1].find('=') != std::string::npos &&
                    arguments[1][0] != '/') {
                    // Copied into the environment before the argument is dropped:
                    // putenv would keep a pointer into the moved-over string.
                    const size_t equals = arguments[1].find('=');
                    setenv(arguments[1].substr(0, equals).c_str(),
                           arguments[1].substr(equals + 1).c_str(), 1);
                    arguments.erase(arguments.begin() + 1);
                }
                std::vector<char*> argv;
                for (std::string& a : arguments) {
                    argv.push_back(a.data());
                }
                argv.push_back(nullptr);
                execv(tool.c_str(), argv.data());
                _exit(127);
            }
            int status = 0;
            struct rusage usage {};
            // wait4 reports this one child's usage. ru_maxrss is in KiB, so dividing by 1024 gives
            // MiB.
            wait4(pid, &status, 0, &usage);
            const double peak = double(usage.ru_maxrss) / 1024.0;
            if (write(out, &peak, sizeof peak) != sizeof peak) {
                return;
            }
        }
    }

    // The parent's ends: to_ writes requests and from_ reads peaks.
    int to_ = -1;
    int from_ = -1;
};

// Set in main before any report, so report can reach the meter made at start-up.
PeakMeter* peakMeter = nullptr;

// Wall time of the real tool with these arguments, median of `runs`.
double toolMs(const std::string& tool, const std::vector<std::string>& arguments, int runs) {
    // Each run forks and execs anew, and its time spans fork, exec and wait. The median is the
    // upper middle value: index 2 of 5 runs, the only value of 1.
    std::vector<double> took;
    for (int i = 0; i < runs; ++i) {
        std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        took.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(took.begin(), took.end());
    return took[took.size() / 2];
}

// Both are set in main before report uses them.
std::string toolPath;
std::string runFolder;

void report(const char* name, const std::vector<std::string>& files) {
    double bare = 0;
    double listing = 0;
    for (const std::string& f : files) {
        // Each file adds its timing for bare decompression and for a listing, so the totals
        // compare the same bytes read both ways.
        bare += bench::bestSeconds(3, [&] { bareDecompress(f); });
        listing += bench::bestSeconds(3, [&] {
            try {
                (void)swf::readCatalog(f, false, toolContext);
            } catch (const std::exception&) {
            }
        });
    }
    uint64_t bytes = 0;
    for (const std::string& f : files) {
        bytes += std::filesystem::file_size(f);
    }
    std::printf("%s (%.1f MB on disk)\n", name, double(bytes) / 1e6);
    std::printf("%-28s listing %8.3f s  bare decompression %8.3f s  ratio %.3f\n", "", listing,
                bare, listing / bare);
    // Only a single file gets tag positions, a peak measurement and extraction timings.
    if (files.size() == 1) {
        uint64_t largest = 0;
        const std::vector<TagPlace> places = tagPlaces(files[0], largest);
        const double peak = peakMeter->listingPeakMiB(files[0]);
        std::printf("%-28s listing peak memory %.1f MiB (bound: 64 MiB + largest tag %.1f MiB)\n",
                    "", peak, double(largest) / (1 << 20));
        // Picks the bitmap tag at a quarter, half and all of the way through: with 500 places,
        // indexes 125, 250 and min(499, 500) = 499.
        for (const double share : {0.25, 0.5, 1.0}) {
            const TagPlace& place =
                places[std::min(places.size() - 1, size_t(double(places.size()) * share))];
            // The catalog gives the image's kind, and only JPEG images are extracted; any other
            // kind skips that share.
            const swf::Catalog catalog = swf::readCatalog(files[0], false, toolContext);
            const auto image =
                std::find_if(catalog.images.begin(), catalog.images.end(),
                             [&](const swf::ImageInfo& i) { return i.id == place.id; });
            if (image == catalog.images.end() || image->kind != swf::ImageKind::Jpeg) {
                continue;
            }
            // Decompressing up to the tag's end is the least any extraction of that tag has to do,
            // so it is the ratio's denominator.
            const double upTo = bench::bestSeconds(3, [&] { bareDecompress(files[0], place.end); });
            const double extract = bench::bestSeconds(3, [&] {
                std::vector<std::string> warnings;
                (void)swf::extractBitmap(files[0], place.id, swf::ImageKind::Jpeg, warnings,
                                         toolContext);
            });
            std::printf("%-28s extract id %-4u at %3.0f%%: %.3f s, decompress up to it %.3f s, "
                        "ratio %.3f\n",
                        "", place.id, share * 100, extract, upTo, extract / upTo);
            // The same through the tool, once a listing has filled a run folder
            // (each call takes its entry away, so every call is preceded by a listing).
            setenv("SWFEXTRACT_RUN_DIR", runFolder.c_str(), 1);
            // Five pairs, each an untimed listing that fills the run folder, then the timed
            // extraction. The median is index 2.
            std::vector<double> fromFolder;
            for (int i = 0; i < 5; ++i) {
                toolMs(toolPath, {files[0]}, 1);
                fromFolder.push_back(toolMs(
                    toolPath,
                    {"-j", std::to_string(place.id), files[0], "-o", runFolder + "/../out.jpg"},
                    1));
            }
            // Removed before the direct runs, so they find no run folder. The entries left by the
            // runs are cleared.
            unsetenv("SWFEXTRACT_RUN_DIR");
            for (const auto& entry : std::filesystem::directory_iterator(runFolder)) {
                std::filesystem::remove(entry.path());
            }
            std::sort(fromFolder.begin(), fromFolder.end());
            const double direct = toolMs(
                toolPath,
                {"-j", std::to_string(place.id), files[0], "-o", runFolder + "/../out.jpg"}, 5);
            // Starting a tool that only prints its version gives the cost of a tool run that does
            // nothing, as the median of 21.
            const double bare = toolMs(toolPath, {"--version"}, 21);
            std::printf("%-28s   the tool after a listing into a run folder: %.2f ms, without "
                        "one: %.2f ms (a tool run that does nothing: %.2f ms)\n",
                        "", fromFolder[fromFolder.size() / 2], direct, bare);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    const std::string data = argc > 1 ? argv[1] : "bench-data";
    const std::string shared = argc > 2 ? argv[2] : "../shared/corpus";
    // The tool is found relative to this program's own folder.
    const std::string tool =
        (std::filesystem::path(argv[0]).parent_path() / "../pictavon/swfextract").string();
    // Made before any input is generated, so the forked server holds little and its children's
    // peaks are their own.
    PeakMeter meter(tool);
    peakMeter = &meter;
    toolPath = tool;
    runFolder = std::filesystem::absolute(data + "/run").string();
    std::filesystem::create_directories(runFolder);
    // Replaces the folder's permissions with owner read, write and execute only.
    std::filesystem::permissions(runFolder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);

    // The worst case for memory: every picture as large as a picture may be.
    const bench::GeneratedSwf limit = bench::generateLimitSwf(data);
    const std::string limitOut = std::filesystem::absolute(data + "/limit-out").string();
    std::filesystem::create_directories(limitOut);
    const double allPeak = meter.peakMiB({"-a", limit.path, "-o", limitOut});
    std::filesystem::remove_all(limitOut);
    // Four such files two at a time: copies, as links to one file are taken once.
    const std::string four = data + "/limit-four";
    std::filesystem::create_directories(four);
    for (int i = 1; i <= 4; ++i) {
        const std::string copy = four + "/limit-" + std::to_string(i) + ".swf";
        // Copies from earlier runs are kept; only missing ones are made.
        if (!std::filesystem::exists(copy)) {
            std::filesystem::copy_file(limit.path, copy);
        }
    }
    std::filesystem::create_directories(limitOut);
    const double fourPeak = meter.peakMiB({"-a", "-J", "2", four, "-o", limitOut});
    std::filesystem::remove_all(limitOut);
    // The environment-setting form of the first argument runs a listing into the run folder. Its
    // entries are then removed so later calls start empty.
    const double preparePeak = meter.peakMiB({"SWFEXTRACT_RUN_DIR=" + runFolder, limit.path});
    for (const auto& entry : std::filesystem::directory_iterator(runFolder)) {
        std::filesystem::remove(entry.path());
    }
    // Extracts one picture into a file that is deleted right after.
    const double onePeak = meter.peakMiB({"-p", "1", limit.path, "-o", data + "/limit-one.png"});
    std::filesystem::remove(data + "/limit-one.png");
    std::printf("8 bitmaps of 2^27 pixels with alpha (%.1f KB on disk)\n",
                double(std::filesystem::file_size(limit.path)) / 1e3);
    std::printf("%-28s peak memory: -a %.0f MiB, -a -J 2 over four such files %.0f MiB, listing "
                "into a run folder %.0f MiB, one picture (-p) %.0f MiB (target: 1126 MiB each)\n",
                "", allPeak, fourPeak, preparePeak, onePeak);

    const bench::GeneratedSwf cws = bench::generateSwf(data, "big-cws.swf", false, 108, 500);
    const bench::GeneratedSwf zws = bench::generateSwf(data, "big-zws.swf", true, 50, 160);
    report("CWS, 500 images", {cws.path});
    report("ZWS, 160 images", {zws.path});

    std::vector<std::string> corpus;
    // Every regular .swf file under the corpus, sorted so the order is the same on each run.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(shared)) {
        if (entry.is_regular_file() && entry.path().extension() == ".swf") {
            corpus.push_back(entry.path().string());
        }
    }
    std::sort(corpus.begin(), corpus.end());
    report("shared corpus (all files)", corpus);
    return 0;
}
