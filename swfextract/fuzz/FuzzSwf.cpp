// libFuzzer entry: reads arbitrary bytes as an SWF file, lists it (also with
// the movies inside it), extracts what the listing names (and a few requests
// that must fail) and makes its thumbnail, all in memory.
#include "Catalog.h"
#include "Listing.h"
#include "SwfError.h"
#include "Thumbnail.h"
#include "ToolContext.h"

#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void tryExtract(const std::string& path, uint16_t id, swf::ImageKind kind,
                const swf::ToolContext& context) {
    std::vector<std::string> warnings;
    try {
        const swf::Picture image = swf::extractBitmap(path, id, kind, warnings, context);
        if (image.size() == 0) {
            __builtin_trap(); // an image is never empty
        }
    } catch (const swf::SwfError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("swf", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (size > 0 && write(fd, data, size) != ssize_t(size)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // Each input is a run of its own, with the tool's limits.
    const swf::ToolContext context(swf::Limits{}, std::nullopt);
    try {
        const swf::Catalog catalog = swf::readCatalog(path, false, context);
        (void)swf::formatListing(path, catalog);
        (void)swf::formatJsonListing(path, catalog);
        // Movies inside the movie, read from memory as the file is read.
        (void)swf::formatJsonListing(path, swf::readCatalog(path, true, context), true);
        size_t tried = 0;
        for (const swf::ImageInfo& image : catalog.images) {
            if (tried++ == 6) {
                break;
            }
            tryExtract(path, image.id, image.kind, context);
            const auto other =
                image.kind == swf::ImageKind::Jpeg ? swf::ImageKind::Png : swf::ImageKind::Jpeg;
            tryExtract(path, image.id, other, context);
        }
        tryExtract(path, 65535, swf::ImageKind::Jpeg, context);
        const swf::Thumbnail thumbnail = swf::makeThumbnail(path, 24, context);
        if (thumbnail.png.empty() == thumbnail.failure.empty()) {
            __builtin_trap(); // a thumbnail, or the reason there is none
        }
    } catch (const swf::SwfError&) {
    }
    close(fd);
    return 0;
}
