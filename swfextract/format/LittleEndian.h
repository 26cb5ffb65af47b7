#pragma once

#include <cstdint>

namespace swf {

// Numbers stored low byte first, as SWF files hold them.
inline uint64_t getLe(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

} // namespace swf
