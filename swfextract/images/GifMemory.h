#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gif_lib.h>
#include <memory>
#include <span>

namespace swf {

// GIF data held in memory, read by giflib through `readGifMemory`; it must
// outlive the file opened on it.
struct GifMemory {
    std::span<const uint8_t> data;
    size_t at = 0;
};

inline int readGifMemory(GifFileType* gif, GifByteType* out, int n) {
    auto* input = static_cast<GifMemory*>(gif->UserData);
    const size_t take = std::min(size_t(n), input->data.size() - input->at);
    std::memcpy(out, input->data.data() + input->at, take);
    input->at += take;
    return int(take);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// Opens the GIF data `input` holds; null, with giflib's `error`, when it cannot.
inline GifFile openGifMemory(GifMemory& input, int& error) {
    return GifFile(DGifOpen(&input, readGifMemory, &error));
}

} // namespace swf
