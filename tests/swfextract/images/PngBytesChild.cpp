// Encodes a fixed set of small pictures with the PNG writer's default levels
// and prints one digest of every file's bytes: run in many processes, the
// digests must agree (the PNG writer test does this).
#include "ImageContext.h"
#include "PngSamples.h"
#include "PngWriter.h"

#include <cstdio>
#include <cstring>

int main() {
    uint64_t digest = 1469598103934665603ull;
    const swf::ImageContext context(swf::Limits{}, std::nullopt);
    for (const swf::PngLevel level : {swf::kDrawnPngLevel, swf::kPhotoPngLevel}) {
        for (int k = 0; k < pictavon::test::kPngSampleCount; ++k) {
            const std::vector<uint8_t> data = pictavon::test::pngSample(k);
            swf::PngRows rows(uint32_t(data.size() / 3), 1, 3, context);
            std::memcpy(rows.row(0), data.data(), data.size());
            const swf::Picture file = swf::encodePng(rows, level);
            for (const uint8_t byte : file.bytes()) {
                digest = (digest ^ byte) * 1099511628211ull;
            }
        }
    }
    std::printf("%016llx\n", static_cast<unsigned long long>(digest));
    return 0;
}
