#pragma once

#include "KeptBuffer.h"
#include "Limits.h"

#include <memory>
#include <optional>

namespace swf {

// What the pictures of one run are made with: the bounds the run keeps to,
// the PNG level chosen for it (if one was) and the count of the memory its
// threads keep from one picture to the next (KeptBuffer). Each run has its
// own, handed to everything that decodes or makes a picture; two in one
// process share nothing.
class ImageContext {
public:
    ImageContext(const Limits& limits, std::optional<int> pngLevel)
        : limits_(limits), pngLevel_(pngLevel), kept_(std::make_shared<KeptTotal>()) {}
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    const Limits& limits() const { return limits_; }
    // The level every PNG picture of the run is written at, when one was chosen.
    std::optional<int> pngLevel() const { return pngLevel_; }
    // What the run's threads keep, together (within limits.keptTotalBytes).
    const std::shared_ptr<KeptTotal>& keptTotal() const { return kept_; }

private:
    const Limits limits_;
    const std::optional<int> pngLevel_;
    // Shared with the threads' kept memory, which may outlive the run.
    const std::shared_ptr<KeptTotal> kept_;
};

} // namespace swf
