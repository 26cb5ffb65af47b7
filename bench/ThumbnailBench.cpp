// swfextract --thumbnail as a file manager calls it, one process per file:
// the generated ~95 MB CWS (target: at most 1 s), every SWF file of the shared
// corpus (target: a typical file in at most 30 ms; median and 90th percentile)
// and the file of pictures at the pixel limit (its peak memory). Times are
// medians over alternating rounds, of wall-clock time and of processor time
// (user and system; on a busy shared machine the steadier figure).
// Usage: thumbnail_bench DATA_FOLDER SHARED_CORPUS TOOL [ROUNDS]
#include "BenchInputs.h"
#include "RunTool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double percentile(std::vector<double> values, double at) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(at * double(values.size())))];
}

struct Measured {
    std::vector<double> seconds; // wall, then processor
    double peakMiB = 0;
    int exitCode = 0;
};

Measured thumbnail(const std::string& tool, const std::string& file, const std::string& out) {
    const bench::ToolRun run = bench::runTool(tool, {"--thumbnail", "256", file, out});
    return {{run.seconds, run.cpuSeconds}, run.peakMiB, run.exitCode};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: thumbnail_bench DATA_FOLDER SHARED_CORPUS TOOL [ROUNDS]\n");
        return 2;
    }
    const std::string data = argv[1];
    const fs::path corpus = argv[2];
    const std::string tool = argv[3];
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    fs::create_directories(data);
    const std::string out = (fs::path(data) / "thumbnail.png").string();

    const bench::GeneratedSwf cws = bench::generateSwf(data, "big-cws.swf", false, 108, 500);
    const bench::GeneratedSwf limit = bench::generateLimitSwf(data);
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (entry.is_regular_file() && entry.path().extension() == ".swf") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());

    // Rounds alternate between the inputs, so that a busy moment of the
    // machine falls on all of them alike.
    std::vector<double> big;
    std::vector<double> bigCpu;
    std::vector<double> limitTimes;
    std::vector<double> limitCpu;
    double bigPeak = 0;
    double limitPeak = 0;
    std::vector<std::vector<double>> perFile(files.size());
    std::vector<std::vector<double>> perFileCpu(files.size());
    int made = 0;
    for (int round = 0; round < rounds; ++round) {
        const Measured b = thumbnail(tool, cws.path, out);
        big.push_back(b.seconds[0]);
        bigCpu.push_back(b.seconds[1]);
        bigPeak = std::max(bigPeak, b.peakMiB);
        const Measured l = thumbnail(tool, limit.path, out);
        limitTimes.push_back(l.seconds[0]);
        limitCpu.push_back(l.seconds[1]);
        limitPeak = std::max(limitPeak, l.peakMiB);
        for (size_t i = 0; i < files.size(); ++i) {
            const Measured m = thumbnail(tool, files[i], out);
            perFile[i].push_back(m.seconds[0]);
            perFileCpu[i].push_back(m.seconds[1]);
            made += round == 0 && m.exitCode == 0;
        }
    }
    std::vector<double> medians;
    std::vector<double> cpuMedians;
    for (size_t i = 0; i < files.size(); ++i) {
        medians.push_back(percentile(perFile[i], 0.5));
        cpuMedians.push_back(percentile(perFileCpu[i], 0.5));
    }
    std::printf("generated CWS (%s, %ju bytes): wall median %.3f s, best %.3f s; processor "
                "median %.3f s; peak %.0f MiB\n",
                cws.path.c_str(), std::uintmax_t(fs::file_size(cws.path)), percentile(big, 0.5),
                *std::min_element(big.begin(), big.end()), percentile(bigCpu, 0.5), bigPeak);
    std::printf("pixel-limit file: wall median %.3f s, processor median %.3f s, peak %.0f MiB\n",
                percentile(limitTimes, 0.5), percentile(limitCpu, 0.5), limitPeak);
    if (!medians.empty()) {
        std::printf("corpus: %zu files (%d with a thumbnail), per file wall median %.1f ms, "
                    "p90 %.1f ms, slowest %.1f ms; processor median %.1f ms, p90 %.1f ms, "
                    "slowest %.1f ms\n",
                    files.size(), made, percentile(medians, 0.5) * 1e3,
                    percentile(medians, 0.9) * 1e3, percentile(medians, 1.0) * 1e3,
                    percentile(cpuMedians, 0.5) * 1e3, percentile(cpuMedians, 0.9) * 1e3,
                    percentile(cpuMedians, 1.0) * 1e3);
    }
    return 0;
}
