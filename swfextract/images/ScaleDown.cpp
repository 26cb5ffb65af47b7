/*
 * Shrinks pictures by area averaging. fitWithin picks a size inside a square box that keeps the
 * aspect ratio. shares gives each source column or row the target pixel it starts in, the weight
 * it gives that pixel and the weight it spills into the next one. RowScaler takes source rows in
 * order and sums them across and then down into a current and a next accumulator. It writes each
 * target row into PngRows once its last source row has arrived; alpha pictures are summed
 * premultiplied and divided back out on output.
 */
#include "ScaleDown.h"

#include "PngWriter.h"
#include "SwfError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace swf {

PixelSize fitWithin(uint32_t width, uint32_t height, uint32_t box) {
    // Pictures already inside the box keep their size, so nothing is ever enlarged.
    if (width <= box && height <= box) {
        return {width, height};
    }
    const uint64_t longer = std::max(width, height);
    const auto scaled = [&](uint64_t side) {
        // Each side is rounded to nearest and kept at least 1. For example, 1000x10 into a box of
        // 100 gives 100 and (10*100 + 500) / 1000 = 1.
        return uint32_t(std::max<uint64_t>(1, (side * box + longer / 2) / longer));
    };
    return {scaled(width), scaled(height)};
}

namespace {

// Source pixel i covers [i * to, (i + 1) * to) in units where a target pixel
// is `from` wide; since to <= from it reaches into two target pixels at most.
// The weights are the covered parts over a target pixel's width, so each
// target pixel's weights add up to one.
std::vector<Share> shares(uint32_t from, uint32_t to) {
    std::vector<Share> out(from);
    for (uint32_t i = 0; i < from; ++i) {
        // For from 3 and to 2: source 0 spans [0,2) and gives weight 2/3 to target 0. Source 1
        // spans [2,4) and gives 1/3 to target 0 and spills 1/3 into target 1. Source 2 spans [4,6)
        // and gives 2/3 to target 1.
        const uint64_t start = uint64_t(i) * to;
        const uint64_t end = start + to;
        const uint64_t first = start / from;
        const uint64_t boundary = (first + 1) * from;
        const uint64_t inFirst = std::min(end, boundary) - start;
        out[i] = {uint32_t(first), float(double(inFirst) / double(from)),
                  float(double(to - inFirst) / double(from))};
    }
    return out;
}

uint8_t toSample(double value) {
    return uint8_t(std::clamp(std::lround(value), 0l, 255l));
}

// Writes the accumulated row as samples; colour with alpha is divided by it.
void emitRow(const std::vector<double>& sums, int channels, uint8_t* out) {
    const size_t pixels = sums.size() / size_t(channels);
    if (channels == 3) {
        for (size_t i = 0; i < sums.size(); ++i) {
            out[i] = toSample(sums[i]);
        }
        return;
    }
    for (size_t x = 0; x < pixels; ++x) {
        const double* p = &sums[x * 4];
        const double alpha = p[3];
        for (int k = 0; k < 3; ++k) {
            // A fully transparent sum has nothing to divide by, so its colour is written as zero.
            out[x * 4 + size_t(k)] = alpha > 0 ? toSample(p[k] * 255.0 / alpha) : 0;
        }
        out[x * 4 + 3] = toSample(alpha);
    }
}

template <int C>
void addRowAcross(const uint8_t* in, const std::vector<Share>& across, std::vector<float>& line) {
    std::fill(line.begin(), line.end(), 0.0f);
    float* out = line.data();
    for (size_t x = 0; x < across.size(); ++x) {
        const Share& s = across[x];
        const uint8_t* p = in + x * C;
        float v[C];
        if constexpr (C == 4) {
            // Colour is premultiplied by alpha so that transparent pixels lend no colour to their
            // neighbours.
            const float alpha = p[3];
            const float scale = alpha / 255.0f;
            v[0] = p[0] * scale;
            v[1] = p[1] * scale;
            v[2] = p[2] * scale;
            v[3] = alpha;
        } else {
            for (int k = 0; k < C; ++k) {
                v[k] = p[k];
            }
        }
        float* first = out + size_t(s.first) * C;
        for (int k = 0; k < C; ++k) {
            first[k] += v[k] * s.weight;
        }
        // A spill is nonzero only when the source pixel crosses a boundary, and since end <= from
        // * to, first + 1 is then still a pixel of the line.
        if (s.spill > 0) {
            for (int k = 0; k < C; ++k) {
                first[C + k] += v[k] * s.spill;
            }
        }
    }
}

} // namespace

RowScaler::RowScaler(uint32_t sourceWidth, uint32_t sourceHeight, int channels, PngRows& target)
    : target_(target), sourceHeight_(sourceHeight), channels_(channels) {
    const uint32_t width = target.width();
    const uint32_t height = target.height();
    if (width > sourceWidth || height > sourceHeight || channels != target.channels() ||
        (channels != 3 && channels != 4)) {
        throw SwfError("cannot scale a " + std::to_string(sourceWidth) + "x" +
                       std::to_string(sourceHeight) + " picture down to " + std::to_string(width) +
                       "x" + std::to_string(height));
    }
    // Equal sizes copy rows straight across and leave the accumulators unused.
    same_ = width == sourceWidth && height == sourceHeight;
    if (same_) {
        return;
    }
    across_ = shares(sourceWidth, width);
    down_ = shares(sourceHeight, height);
    const size_t samples = size_t(width) * size_t(channels);
    line_.resize(samples);
    current_.assign(samples, 0.0);
    next_.assign(samples, 0.0);
}

void RowScaler::add(const uint8_t* row) {
    // Rows past the source height are ignored.
    if (y_ >= sourceHeight_) {
        return;
    }
    if (same_) {
        std::memcpy(target_.row(y_++), row, target_.rowBytes());
        return;
    }
    if (channels_ == 4) {
        addRowAcross<4>(row, across_, line_);
    } else {
        addRowAcross<3>(row, across_, line_);
    }
    const Share& s = down_[y_];
    for (size_t i = 0; i < line_.size(); ++i) {
        current_[i] += double(line_[i]) * s.weight;
    }
    if (s.spill > 0) {
        for (size_t i = 0; i < line_.size(); ++i) {
            next_[i] += double(line_[i]) * s.spill;
        }
    }
    // The row is complete once a source row reaches its end.
    ++y_;
    // A target row is finished when the next source row starts in a later one. Its share of the
    // current row has already gone into next_, which then becomes current_.
    const bool lastOfRow = y_ == sourceHeight_ || down_[y_].first != row_;
    if (lastOfRow) {
        emitRow(current_, channels_, target_.row(row_));
        current_.swap(next_);
        std::fill(next_.begin(), next_.end(), 0.0);
        ++row_;
    }
}

void scaleDown(const PngRows& source, PngRows& target) {
    RowScaler scaler(source.width(), source.height(), source.channels(), target);
    for (uint32_t y = 0; y < source.height(); ++y) {
        // Every source row is fed in order, since RowScaler keeps only running sums for the
        // current and next target rows.
        scaler.add(source.row(y));
    }
}

} // namespace swf
