#pragma once

#include "Limits.h"

#include <optional>

namespace swf {

// What the pictures of one run are made with: the bounds the run keeps to and
// the PNG level chosen for it, if one was. Each run has its own, handed to
// everything that decodes or makes a picture.
class ImageContext {
public:
    ImageContext(const Limits& limits, std::optional<int> pngLevel)
        : limits_(limits), pngLevel_(pngLevel) {}
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    const Limits& limits() const { return limits_; }
    // The level every PNG picture of the run is written at, when one was chosen.
    std::optional<int> pngLevel() const { return pngLevel_; }

private:
    const Limits limits_;
    const std::optional<int> pngLevel_;
};

} // namespace swf
