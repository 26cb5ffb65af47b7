#include "ExtractAll.h"

#include "AtomicFile.h"
#include "Catalog.h"
#include "PictureMaker.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <mutex>

namespace swf {

namespace {

// Writes each picture as FOLDER/BASE_ID.jpg or .png.
class FolderWriter final : public PictureSink {
public:
    FolderWriter(std::string folder, std::string base)
        : folder_(std::move(folder)), base_(std::move(base)) {}

    void made(const ImageInfo& image, std::span<const uint8_t> picture) override {
        const std::string name = folder_ + "/" + base_ + "_" + std::to_string(image.id) +
                                 (image.kind == ImageKind::Jpeg ? ".jpg" : ".png");
        writeFileAtomically(name, picture); // a failure comes back through failed()
        std::lock_guard lock(mutex_);
        ++written;
    }
    void failed(const ImageInfo& image, const std::string& why) override {
        std::lock_guard lock(mutex_);
        failures.push_back("image " + std::to_string(image.id) + ": " + why);
    }

    int written = 0;
    std::vector<std::string> failures;

private:
    std::string folder_;
    std::string base_;
    std::mutex mutex_;
};

} // namespace

std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

ExtractAllResult extractAll(const std::string& path, const std::string& folder, int workers) {
    SwfFile file(path);
    FolderWriter writer(folder, baseNameOf(path));
    const Catalog catalog = readCatalogAndMake(file, writer, workers, false);
    ExtractAllResult result;
    for (const UnreadableBitmap& bitmap : catalog.unreadable) {
        result.failures.push_back("image " + std::to_string(bitmap.id) + ": " + bitmap.why);
    }
    if (!catalog.damage.empty()) {
        result.failures.push_back(catalog.damage);
    }
    result.failures.insert(result.failures.end(), writer.failures.begin(), writer.failures.end());
    result.warnings = catalog.warnings;
    result.written = writer.written;
    return result;
}

} // namespace swf
