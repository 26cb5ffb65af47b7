#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// The middle of the figures (the upper one of the two middles for an even
// count); the figure a benchmark reports over its rounds.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench
