// The picture path of `swfextract -a`, old tool against new, side by side in
// one run: wall time and PNG bytes over a file of large pictures, the shared
// corpus and a ~95 MB CWS; then the PNG writer's own speed in megapixels per
// second on one core, for flat art and for photographic RGBA, at each level.
//
// usage: png_speed_bench OLD_TOOL NEW_TOOL DATA [CORPUS]
// Rounds: PNG_BENCH_ROUNDS (5). Each round runs old and new in turn (the order
// alternating), each with a fresh HOME and XDG_CACHE_HOME and an empty output
// folder; the medians are compared. The first round also checks that old and
// new wrote the same files and that every PNG decodes to the same pixels.
#include "BenchInputs.h"
#include "ImageContext.h"
#include "Pixels.h"
#include "PngWriter.h"
#include "SwfWriter.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace swfwriter;

// The pictures are made as one run of the tool makes them, with its limits.
const swf::ImageContext imageContext(swf::Limits{}, std::nullopt);

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- inputs -------------------------------------------------------------------

// Photographic content: a gradient with grain, as scans and renders hold.
Picture photoPicture(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    Picture p = gradientPicture(width, height, seed);
    for (size_t i = 0; i < p.rgba.size(); ++i) {
        if (i % 4 != 3) {
            p.rgba[i] = uint8_t(std::clamp(int(p.rgba[i]) + int(random() % 13) - 6, 0, 255));
        }
    }
    return p;
}

// Flat art: large areas of few colours with hard edges, as drawn sprites and maps hold.
Picture flatPicture(uint32_t width, uint32_t height, uint32_t seed) {
    Picture p{width, height, Bytes(size_t(width) * height * 4)};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t cell = ((x / 97) * 7 + (y / 61) * 13 + seed) % 23;
            const bool ring = ((x - 1024) * (x - 1024) + (y - 1024) * (y - 1024)) / 4096 % 9 == 0;
            uint8_t* px = p.at(x, y);
            px[0] = uint8_t(ring ? 20 : cell * 11);
            px[1] = uint8_t(ring ? 20 : 200 - cell * 7);
            px[2] = uint8_t(ring ? 30 : cell * 5 + 40);
            px[3] = uint8_t(cell % 5 == 0 ? 0 : 255);
        }
    }
    return p;
}

// 12 large pictures: JPEG with alpha at 2480x3508, lossless flat art and
// gradients at 2048x2048; zlib-compressed (CWS).
std::string largePicturesSwf(const std::string& folder) {
    const std::string path = folder + "/large-pictures.swf";
    if (fs::exists(path)) {
        return path;
    }
    fs::create_directories(folder);
    SwfBuilder builder;
    uint16_t id = 1;
    for (uint32_t i = 0; i < 4; ++i) {
        Picture page = photoPicture(2480, 3508, i + 1);
        addTransparency(page);
        builder.tag(35, defineBitsJpeg3(id++, encodeJpeg(page, 90), alphaPlane(page)));
    }
    for (uint32_t i = 0; i < 4; ++i) {
        Picture art = flatPicture(2048, 2048, i);
        builder.tag(36, defineBitsLossless2(id++, i % 2 == 0 ? 5 : 3, art));
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const Picture smooth = gradientPicture(2048, 2048, i + 5);
        if (i % 2 == 0) {
            builder.tag(20, defineBitsLossless(id++, 5, smooth));
        } else {
            Picture glass = smooth;
            addTransparency(glass);
            builder.tag(36, defineBitsLossless2(id++, 5, glass));
        }
    }
    builder.end();
    writeFile(path, builder.build(Compression::Zlib));
    return path;
}

// ---- running the tools -----------------------------------------------------------

// Runs `tool -a FILE -o OUT` for each file with HOME and XDG_CACHE_HOME in `home`;
// returns false when a run fails.
bool extractAll(const std::string& tool, const std::vector<std::string>& files,
                const std::string& out, const std::string& home, double& cpuSeconds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0); // damaged files say so
    cpuSeconds = 0;
    std::vector<std::string> environment = {"HOME=" + home, "XDG_CACHE_HOME=" + home + "/cache",
                                            "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    for (const std::string& file : files) {
        std::vector<std::string> args = {tool, "-a", file, "-o", out};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            return false;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        cpuSeconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        // Status 1 means some images of the file could not be made; both tools say so alike.
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
            return false;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return true;
}

struct Output {
    size_t files = 0;
    uint64_t pngBytes = 0;
    uint64_t allBytes = 0;
};

Output measure(const std::string& folder) {
    Output o;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            ++o.files;
            o.allBytes += entry.file_size();
            if (entry.path().extension() == ".png") {
                o.pngBytes += entry.file_size();
            }
        }
    }
    return o;
}

// The number of files that differ: missing on one side, a JPEG with other
// bytes, or a PNG with other pixels.
int differences(const std::string& oldFolder, const std::string& newFolder) {
    int differ = 0;
    for (const auto& entry : fs::directory_iterator(oldFolder)) {
        const fs::path other = fs::path(newFolder) / entry.path().filename();
        if (!fs::exists(other)) {
            ++differ;
            continue;
        }
        const QImage a(QString::fromStdString(entry.path().string()));
        const QImage b(QString::fromStdString(other.string()));
        if (entry.path().extension() == ".png") {
            if (a.isNull() || a.convertToFormat(QImage::Format_RGBA8888) !=
                                  b.convertToFormat(QImage::Format_RGBA8888)) {
                ++differ;
            }
        } else if (fs::file_size(entry.path()) != fs::file_size(other)) {
            ++differ;
        }
    }
    return differ + int(std::distance(fs::directory_iterator(newFolder), {})) -
           int(std::distance(fs::directory_iterator(oldFolder), {}));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void compare(const char* name, const std::vector<std::string>& files, const std::string& oldTool,
             const std::string& newTool, const std::string& scratch, int rounds) {
    std::vector<double> oldTimes;
    std::vector<double> newTimes;
    std::vector<double> oldCpu;
    std::vector<double> newCpu;
    Output oldOut;
    Output newOut;
    int differ = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool isOld = (turn == 0) == (round % 2 == 0);
            const std::string side = scratch + (isOld ? "/old" : "/new");
            fs::remove_all(side);
            fs::create_directories(side + "/out");
            fs::create_directories(side + "/home/cache");
            const double start = now();
            double cpu = 0;
            if (!extractAll(isOld ? oldTool : newTool, files, side + "/out", side + "/home", cpu)) {
                std::fprintf(stderr, "%s: the %s tool failed\n", name, isOld ? "old" : "new");
                std::exit(1);
            }
            (isOld ? oldTimes : newTimes).push_back(now() - start);
            (isOld ? oldCpu : newCpu).push_back(cpu);
            (isOld ? oldOut : newOut) = measure(side + "/out");
        }
        if (round == 0) {
            differ = differences(scratch + "/old/out", scratch + "/new/out");
        }
    }
    const double oldTime = median(oldTimes);
    const double newTime = median(newTimes);
    std::printf(
        "%-26s files %4zu/%4zu  wall old %6.2f s new %6.2f s = %4.2fx  processor old %6.2f s "
        "new %6.2f s = %4.2fx  PNG bytes old %9llu new %9llu = %.3fx  differing files %d\n",
        name, oldOut.files, newOut.files, oldTime, newTime, oldTime / newTime, median(oldCpu),
        median(newCpu), median(oldCpu) / median(newCpu), (unsigned long long)oldOut.pngBytes,
        (unsigned long long)newOut.pngBytes,
        double(newOut.pngBytes) / double(std::max<uint64_t>(1, oldOut.pngBytes)), differ);
    std::fflush(stdout);
}

// ---- the writer alone ------------------------------------------------------------

// Megapixels per second of the thread's own processor time: the speed of one core.
void encodeThroughput(const char* name, const Picture& picture, int channels,
                      swf::PngLevel defaultLevel, int rounds) {
    const uint32_t w = picture.width;
    const uint32_t h = picture.height;
    const double megapixels = double(w) * h / 1e6;
    std::printf("%s, %ux%u, %d channels (%.1f MB raw):\n", name, w, h, channels,
                megapixels * channels);
    const std::pair<const char*, swf::PngFilter> filters[] = {
        {"chosen", swf::PngFilter::Chosen}, {"none", swf::PngFilter::None},
        {"sub", swf::PngFilter::Sub},       {"up", swf::PngFilter::Up},
        {"paeth", swf::PngFilter::Paeth},   {"avg", swf::PngFilter::Average},
    };
    const swf::PngLevel levels[] = {{swf::PngCoder::Fast, 0},     {swf::PngCoder::Fast, 1},
                                    {swf::PngCoder::Fast, 2},     {swf::PngCoder::Fast, 3},
                                    {swf::PngCoder::Thorough, 1}, {swf::PngCoder::Thorough, 2},
                                    {swf::PngCoder::Thorough, 4}, {swf::PngCoder::Thorough, 6}};
    for (const swf::PngLevel level : levels) {
        for (const auto& [filterName, filter] : filters) {
            if (filter != swf::PngFilter::Up && std::getenv("PNG_BENCH_FILTERS") == nullptr) {
                continue;
            }
            size_t bytes = 0;
            double seconds = 1e300;
            for (int round = 0; round < rounds; ++round) {
                swf::PngRows rows(w, h, channels, imageContext);
                for (uint32_t y = 0; y < h; ++y) {
                    for (uint32_t x = 0; x < w; ++x) {
                        std::memcpy(rows.row(y) + size_t(x) * channels, picture.at(x, y),
                                    size_t(channels));
                    }
                }
                const double start = threadSeconds();
                bytes = swf::encodePng(rows, level, filter).size();
                seconds = std::min(seconds, threadSeconds() - start);
            }
            const bool isDefault = level.coder == defaultLevel.coder &&
                                   level.level == defaultLevel.level &&
                                   filter == swf::PngFilter::Up;
            std::printf("  %-8s level %2d %-6s  %7.1f MP/s  %10zu bytes%s\n",
                        level.coder == swf::PngCoder::Fast ? "fast" : "thorough", level.level,
                        filterName, megapixels / seconds, bytes, isDefault ? "  (default)" : "");
        }
    }
    std::fflush(stdout);
}

// A photo as the tool meets it: through JPEG and back, with an alpha plane.
Picture decodedPhoto(uint32_t width, uint32_t height) {
    const Bytes jpeg = encodeJpeg(photoPicture(width, height, 7), 90);
    std::optional<swf::PngRows> rows;
    swf::decodeJpeg(jpeg, 4, rows, 8, imageContext);
    Picture photo{width, height, Bytes(size_t(width) * height * 4)};
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(photo.at(0, y), rows->row(y), size_t(width) * 4);
    }
    addTransparency(photo);
    return photo;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_LOGGING_RULES", "qt.gui.imageio*=false");
    if (argc < 4) {
        std::fprintf(stderr, "usage: png_speed_bench OLD_TOOL NEW_TOOL DATA [CORPUS]\n");
        return 2;
    }
    const std::string oldTool = fs::absolute(argv[1]).string();
    const std::string newTool = fs::absolute(argv[2]).string();
    const std::string data = fs::absolute(argv[3]).string();
    const std::string corpusFolder = argc > 4 ? argv[4] : "../../shared/corpus";
    const int rounds =
        std::getenv("PNG_BENCH_ROUNDS") ? std::atoi(std::getenv("PNG_BENCH_ROUNDS")) : 5;
    const std::string scratch = data + "/png-bench-scratch";

    if (!std::getenv("PNG_BENCH_ONLY_ENCODE")) {
        const std::string large = largePicturesSwf(data);
        const bench::GeneratedSwf cws = bench::generateSwf(data, "big-cws.swf", false, 108, 500);
        std::vector<std::string> corpus;
        for (const auto& entry : fs::recursive_directory_iterator(corpusFolder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".swf") {
                corpus.push_back(entry.path().string());
            }
        }
        std::sort(corpus.begin(), corpus.end());
        std::printf("swfextract -a, medians of %d rounds, old %s, new %s\n", rounds,
                    oldTool.c_str(), newTool.c_str());
        compare("large pictures (12, CWS)", {large}, oldTool, newTool, scratch, rounds);
        compare(("shared corpus (" + std::to_string(corpus.size()) + " files)").c_str(), corpus,
                oldTool, newTool, scratch, rounds);
        compare("generated CWS (~95 MB)", {cws.path}, oldTool, newTool, scratch, rounds);
        fs::remove_all(scratch);
    }

    std::printf("PNG writer alone (filter and deflate), per core (processor time), best of 3:\n");
    encodeThroughput("flat art", flatPicture(2048, 2048, 1), 4, swf::kDrawnPngLevel, 3);
    encodeThroughput("photographic RGBA", decodedPhoto(2480, 3508), 4, swf::kPhotoPngLevel, 3);
    encodeThroughput("gradient", gradientPicture(2048, 2048, 3), 3, swf::kDrawnPngLevel, 3);
    return 0;
}
