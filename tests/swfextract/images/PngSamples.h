#pragma once

// Small runs of samples, a repeating ramp with a little noise: pictures of one
// row whose files the PNG writer must write the same in every process.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictavon::test {

constexpr int kPngSampleCount = 400;

// Sample run `k` (0 to kPngSampleCount - 1), a whole number of RGB pixels.
inline std::vector<uint8_t> pngSample(int k) {
    uint32_t seed = 1 + uint32_t(k) * 7919u;
    size_t n = 20 + size_t(k) * 37 % 3000;
    n -= n % 3;
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = i % 5 == 0 ? uint8_t((seed >> 16) & 3) : uint8_t(i % 7 * 3);
    }
    return out;
}

} // namespace pictavon::test
