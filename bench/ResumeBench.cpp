// swfextract -a --resume over a large manifest: a tree of 100,000 files that a
// generated manifest records as done, ten pictures each (a million picture
// lines), resumed without and with --dedupe. Reports the tool's wall time and
// peak resident memory (ru_maxrss); nothing is left to extract, so both are the
// cost of reading the manifest and walking the tree.
// Usage: resume_bench DATA_FOLDER [TOOL]
#include "RunTool.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 100000;
constexpr int kFolders = 1000;
constexpr int kPicturesPerFile = 10;

std::string folderName(int file) {
    return "folder" + std::to_string(file % kFolders);
}
std::string fileName(int file) {
    return "file" + std::to_string(file);
}

// The tree of empty files (none is read: the manifest records every one as done).
void generateTree(const fs::path& tree) {
    if (fs::exists(tree / "complete")) {
        return;
    }
    fs::remove_all(tree);
    for (int folder = 0; folder < kFolders; ++folder) {
        fs::create_directories(tree / ("folder" + std::to_string(folder)));
    }
    for (int file = 0; file < kFiles; ++file) {
        const fs::path path = tree / folderName(file) / (fileName(file) + ".swf");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
        ::close(fd);
    }
    std::FILE* done = std::fopen((tree / "complete").c_str(), "w");
    std::fclose(done);
}

// 64 hex digits that differ for every picture.
std::string digest(uint64_t n) {
    std::string hex;
    for (int i = 0; i < 4; ++i) {
        uint64_t z = (n * 4 + uint64_t(i) + 1) * 0x9e3779b97f4a7c15ull; // splitmix64
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        char part[17];
        std::snprintf(part, sizeof part, "%016" PRIx64, z);
        hex += part;
    }
    return hex;
}

// The manifest a run over `tree` into `out` writes: every file done, its
// pictures written. Returns its size in bytes.
uint64_t generateManifest(const fs::path& manifest, const std::string& tree,
                          const std::string& out) {
    std::FILE* file = std::fopen(manifest.c_str(), "w");
    if (file == nullptr) {
        std::perror(manifest.c_str());
        std::exit(1);
    }
    const std::string treeName = fs::path(tree).filename().string();
    uint64_t picture = 0;
    for (int n = 0; n < kFiles; ++n) {
        const std::string source = tree + "/" + folderName(n) + "/" + fileName(n) + ".swf";
        struct stat info {};
        if (::stat(source.c_str(), &info) != 0) {
            std::perror(source.c_str());
            std::exit(1);
        }
        for (int id = 1; id <= kPicturesPerFile; ++id, ++picture) {
            std::fprintf(file,
                         "{\"source\": \"%s\", \"id\": %d, \"kind\": \"png\", \"tag\": 36, "
                         "\"width\": 640, \"height\": 480, \"alpha\": false, \"output\": "
                         "\"%s/%s/%s/%s/%s_%d.png\", \"bytes\": %d, \"sha256\": \"%s\"}\n",
                         source.c_str(), id, out.c_str(), treeName.c_str(), folderName(n).c_str(),
                         fileName(n).c_str(), fileName(n).c_str(), id, 20000 + id,
                         digest(picture).c_str());
        }
        std::fprintf(file,
                     "{\"source\": \"%s\", \"size\": 0, \"mtime\": %lld, \"mtime_nsec\": %ld, "
                     "\"pictures\": %d}\n",
                     source.c_str(), static_cast<long long>(info.st_mtim.tv_sec),
                     info.st_mtim.tv_nsec, kPicturesPerFile);
    }
    if (std::fclose(file) != 0) {
        std::perror(manifest.c_str());
        std::exit(1);
    }
    return fs::file_size(manifest);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: resume_bench DATA_FOLDER [TOOL]\n");
        return 2;
    }
    const fs::path data = argv[1];
    const std::string tool =
        argc > 2 ? argv[2]
                 : (fs::read_symlink("/proc/self/exe").parent_path() / "../pictavon/swfextract")
                       .lexically_normal()
                       .string();
    const std::string tree = (data / "resume-tree").string();
    const std::string out = (data / "resume-out").string();
    const fs::path manifest = data / "resume-manifest.jsonl";
    fs::create_directories(data);
    fs::create_directories(out);
    generateTree(tree);
    const uint64_t size = generateManifest(manifest, tree, out);
    std::printf("manifest: %d files, %d picture lines, %.0f MB\n", kFiles,
                kFiles * kPicturesPerFile, double(size) / 1e6);

    std::printf("%-20s %9s %10s %10s\n", "resume", "seconds", "peak MiB", "bound MiB");
    for (const auto& [name, option, bound] :
         {std::tuple<const char*, const char*, int>{"without --dedupe", nullptr, 64},
          {"with --dedupe", "--dedupe", 256}}) {
        std::vector<std::string> arguments = {"-a", "--manifest", manifest.string(), "--resume"};
        if (option != nullptr) {
            arguments.push_back(option);
        }
        arguments.insert(arguments.end(), {tree, "-o", out});
        const bench::ToolRun run = bench::runTool(tool, arguments);
        if (run.exitCode != 0) {
            std::fprintf(stderr, "%s did not resume cleanly (status %d)\n", tool.c_str(),
                         run.exitCode);
            return 1;
        }
        std::printf("%-20s %9.2f %10.1f %10d\n", name, run.seconds, run.peakMiB, bound);
    }
    fs::remove(manifest);
    return 0;
}
