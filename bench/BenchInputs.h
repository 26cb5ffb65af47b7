#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Large SWF files made on the fly for the benchmarks, kept in `folder` between
// runs (made again only when missing).
struct GeneratedSwf {
    std::string path;
    int images = 0;
};

// About `megabytes` MB of file with `images` bitmaps of every kind, mostly JPEG
// data that does not compress, as real game files hold.
GeneratedSwf generateSwf(const std::string& folder, const std::string& name, bool lzma,
                         int megabytes, int images);

// A small file of 8 lossless bitmaps with alpha each of the most pixels a
// picture may have, all of them zero: the worst case for memory.
GeneratedSwf generateLimitSwf(const std::string& folder);

// Wall-clock seconds of `work`, best of `rounds`.
template <typename Work> double bestSeconds(int rounds, Work work);

} // namespace bench

#include <chrono>

template <typename Work> double bench::bestSeconds(int rounds, Work work) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}
