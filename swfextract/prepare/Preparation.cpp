#include "Preparation.h"

#include "PictureMaker.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace swf {

namespace {

timespec coarseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// Whether an entry of `bytes` leaves enough of `space` free.
bool leavesEnoughFree(const std::optional<FolderSpace>& space, uint64_t bytes,
                      uint64_t minimumFree) {
    if (!space) {
        return false;
    }
    const uint64_t blocks = (bytes + space->blockSize - 1) / space->blockSize;
    const uint64_t taken = blocks * space->blockSize;
    const uint64_t keep = std::max(space->size / 4, minimumFree);
    return space->available >= taken && space->available - taken >= keep;
}

class EntryWriter final : public PictureSink {
public:
    EntryWriter(const RunFolder& folder, const std::string& source, const SourceIdentity& identity,
                const PreparationHooks& hooks, uint64_t minimumFree)
        : folder_(folder), source_(source), identity_(identity), hooks_(hooks),
          minimumFree_(minimumFree) {}

    void made(const ImageInfo& image, const Picture& picture) override {
        if (full_) {
            return; // the folder is full: the calls make the rest themselves
        }
        if (!picture.damage().empty()) {
            return; // its call writes it and says what is wrong with it
        }
        // One entry at a time, so that each is weighed against the room the
        // one before it left.
        std::lock_guard lock(mutex_);
        const std::optional<FolderSpace> space = hooks_.space ? hooks_.space() : folder_.space();
        if (!leavesEnoughFree(space, RunFolder::kHeaderSize + picture.bytes().size(),
                              minimumFree_)) {
            return; // left to its call
        }
        try {
            folder_.store(source_, identity_, image.id, image.kind, picture.bytes());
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
    const PreparationHooks& hooks_;
    const uint64_t minimumFree_;
    std::mutex mutex_;
    std::atomic<bool> full_ = false;
};

} // namespace

Catalog listAndPrepare(const std::string& path, const RunFolder& folder, int workers,
                       const PreparationHooks& hooks, const ToolContext& context) {
    // Taken before the file is opened: a change after it gives the file other times.
    const timespec start = hooks.now ? hooks.now() : coarseNow();
    SwfFile file(path, context.limits());
    const std::optional<SourceIdentity> before = SourceIdentity::of(file.descriptor());
    if (!before || !before->settledBefore(start)) {
        return readCatalog(file, false, context);
    }
    EntryWriter writer(folder, path, *before, hooks, context.limits().runFolderMinimumFree);
    Catalog catalog = readCatalogAndMake(file, writer, workers, true, false, context);
    if (hooks.afterRead) {
        hooks.afterRead();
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
