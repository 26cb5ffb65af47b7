// swfextract -a over whole trees: -J 2 against -J 1 over the shared corpus and
// a generated tree of 2,000 small files, and the tool's cost per file (the
// tree against one file holding the same pictures). Every run writes a
// manifest, into a fresh output folder. Rounds alternate -J 1 and -J 2; the
// medians make one ratio, the best rounds another.
// Usage: archive_bench DATA_FOLDER SHARED_CORPUS [TOOL]
#include "Median.h"
#include "RunTool.h"
#include "SwfWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace swfwriter;

constexpr int kTreeFiles = 2000;
constexpr int kTreeFolders = 40;

// Two small pictures of a file in the tree: a lossless one and a JPEG one.
void addPictures(SwfBuilder& builder, uint16_t firstId, uint32_t seed) {
    builder.tag(36, defineBitsLossless2(firstId, 5, gradientPicture(48, 40, seed)));
    builder.tag(21,
                defineBitsJpeg2(uint16_t(firstId + 1), encodeJpeg(gradientPicture(40, 32, seed))));
}

// The tree of small files, and one file that holds all of their pictures.
void generate(const fs::path& tree, const fs::path& single) {
    if (fs::exists(tree / "complete") && fs::exists(single)) {
        return;
    }
    fs::remove_all(tree);
    SwfBuilder all;
    for (int i = 0; i < kTreeFiles; ++i) {
        const fs::path folder = tree / ("folder" + std::to_string(i % kTreeFolders));
        fs::create_directories(folder);
        SwfBuilder one;
        addPictures(one, 1, uint32_t(i));
        addPictures(all, uint16_t(1 + 2 * i), uint32_t(i));
        writeFile((folder / ("file" + std::to_string(i) + ".swf")).string(),
                  one.end().build(Compression::Zlib));
    }
    writeFile(single.string(), all.end().build(Compression::Zlib));
    writeFile((tree / "complete").string(), {});
}

// Runs the tool; the wall time in seconds.
double run(const std::string& tool, const std::vector<std::string>& arguments) {
    const bench::ToolRun run = bench::runTool(tool, arguments);
    if (run.exitCode > 1) {
        std::fprintf(stderr, "%s ended badly (status %d)\n", tool.c_str(), run.exitCode);
        std::exit(1);
    }
    return run.seconds;
}

using bench::median;

// -a PATH -o a fresh folder with a manifest, at -J `jobs`.
double extract(const std::string& tool, const fs::path& data, const std::string& path, int jobs) {
    const fs::path out = data / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    const double seconds =
        run(tool, {"-a", "-J", std::to_string(jobs), "--manifest",
                   (data / "manifest.jsonl").string(), path, "-o", out.string()});
    fs::remove_all(out);
    return seconds;
}

size_t countFiles(const fs::path& folder) {
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        count += entry.is_regular_file() && entry.path().extension() == ".swf" ? 1 : 0;
    }
    return count;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: archive_bench DATA_FOLDER SHARED_CORPUS [TOOL]\n");
        return 2;
    }
    const fs::path data = argv[1];
    const std::string corpus = argv[2];
    const std::string tool =
        argc > 3 ? argv[3]
                 : (fs::read_symlink("/proc/self/exe").parent_path() / "../pictavon/swfextract")
                       .lexically_normal()
                       .string();
    const int rounds =
        std::getenv("ARCHIVE_BENCH_ROUNDS") ? std::atoi(std::getenv("ARCHIVE_BENCH_ROUNDS")) : 3;
    const fs::path tree = data / "tree2000";
    const fs::path single = data / "tree2000-in-one.swf";
    fs::create_directories(data);
    generate(tree, single);

    // On a shared machine the best round is the one least disturbed; both are shown.
    std::printf("%-28s %6s %9s %9s %7s %9s %9s %7s\n", "input", "files", "-J 1 s", "-J 2 s",
                "ratio", "best -J 1", "best -J 2", "ratio");
    double treeOne = 0;
    for (const auto& [name, path] : {std::pair<std::string, std::string>{"shared corpus", corpus},
                                     {"tree of 2,000 small files", tree.string()}}) {
        std::vector<double> one;
        std::vector<double> two;
        for (int round = 0; round < rounds; ++round) {
            one.push_back(extract(tool, data, path, 1));
            two.push_back(extract(tool, data, path, 2));
        }
        const double bestOne = *std::min_element(one.begin(), one.end());
        const double bestTwo = *std::min_element(two.begin(), two.end());
        std::printf("%-28s %6zu %9.3f %9.3f %7.2f %9.3f %9.3f %7.2f\n", name.c_str(),
                    countFiles(path), median(one), median(two), median(two) / median(one), bestOne,
                    bestTwo, bestTwo / bestOne);
        treeOne = median(one);
    }
    std::vector<double> alone;
    for (int round = 0; round < rounds; ++round) {
        alone.push_back(extract(tool, data, single.string(), 1));
    }
    std::printf("the same %d pictures in one file, -J 1: %.3f s\n", 2 * kTreeFiles, median(alone));
    std::printf("cost per file (-J 1): %.1f us over the pictures' own (%.1f us per file in all)\n",
                (treeOne - median(alone)) / kTreeFiles * 1e6, treeOne / kTreeFiles * 1e6);
    return 0;
}
