#include "Preparation.h"

#include "PictureMaker.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace swf {

namespace {

class EntryWriter final : public PictureSink {
public:
    EntryWriter(const RunFolder& folder, const std::string& source, const SourceIdentity& identity)
        : folder_(folder), source_(source), identity_(identity) {}

    void made(const ImageInfo& image, const Picture& picture) override {
        if (full_) {
            return; // the folder is full: the calls make the rest themselves
        }
        if (!picture.damage().empty()) {
            return; // its call writes it and says what is wrong with it
        }
        try {
            folder_.store(source_, identity_, image.id, image.kind, picture.bytes());
            std::lock_guard lock(mutex_);
            stored.push_back(image);
        } catch (const SwfError&) {
            full_ = true;
        }
    }
    // A picture that cannot be made is left to its call, which says why.
    void failed(const ImageInfo&, const std::string&) override {}

    std::vector<ImageInfo> stored;

private:
    const RunFolder& folder_;
    const std::string& source_;
    const SourceIdentity& identity_;
    std::mutex mutex_;
    std::atomic<bool> full_ = false;
};

} // namespace

Catalog listAndPrepare(const std::string& path, const RunFolder& folder, int workers,
                       const std::function<void()>& afterRead) {
    SwfFile file(path);
    const std::optional<SourceIdentity> before = SourceIdentity::of(file.descriptor());
    if (!before) {
        return readCatalog(file);
    }
    EntryWriter writer(folder, path, *before);
    Catalog catalog = readCatalogAndMake(file, writer, workers);
    if (afterRead) {
        afterRead();
    }
    // Content changed while it was read: its entries would not be used, as the
    // file no longer matches them, but they need not wait for the end of the run.
    if (SourceIdentity::of(file.descriptor()) != before) {
        for (const ImageInfo& image : writer.stored) {
            folder.remove(path, image.id, image.kind);
        }
    }
    return catalog;
}

} // namespace swf
