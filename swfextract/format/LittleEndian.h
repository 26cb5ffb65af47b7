#pragma once

#include <cstdint>
#include <vector>

namespace swf {

// Numbers stored low byte first, as SWF files and the run folder's entries hold them.
inline uint64_t getLe(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

inline void putLe(uint8_t* out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[i] = uint8_t(v >> (8 * i));
    }
}

inline void appendLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    out.resize(out.size() + size_t(bytes));
    putLe(out.data() + out.size() - size_t(bytes), v, bytes);
}

} // namespace swf
