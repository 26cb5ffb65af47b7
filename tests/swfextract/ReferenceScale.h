#pragma once

// A plain, slow area-averaging filter in double precision, to check scaled
// pictures against: each target pixel is the mean of the source area it
// covers, colours weighted by alpha.

#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>

namespace pictavon::test {

inline QImage referenceScale(const QImage& source, int width, int height) {
    const QImage in = source.convertToFormat(QImage::Format_RGBA8888);
    QImage out(width, height, QImage::Format_RGBA8888);
    const double sx = double(in.width()) / width;
    const double sy = double(in.height()) / height;
    for (int ty = 0; ty < height; ++ty) {
        for (int tx = 0; tx < width; ++tx) {
            double sum[4] = {0, 0, 0, 0};
            const double x0 = tx * sx, x1 = (tx + 1) * sx, y0 = ty * sy, y1 = (ty + 1) * sy;
            for (int y = int(y0); y < int(std::ceil(y1)) && y < in.height(); ++y) {
                const double wy = std::min(y1, y + 1.0) - std::max(y0, double(y));
                const uchar* row = in.constScanLine(y);
                for (int x = int(x0); x < int(std::ceil(x1)) && x < in.width(); ++x) {
                    const double w = wy * (std::min(x1, x + 1.0) - std::max(x0, double(x)));
                    const uchar* p = row + x * 4;
                    const double alpha = p[3];
                    for (int k = 0; k < 3; ++k) {
                        sum[k] += w * p[k] * alpha / 255.0;
                    }
                    sum[3] += w * alpha;
                }
            }
            uchar* o = out.scanLine(ty) + tx * 4;
            const double area = sx * sy;
            const double alpha = sum[3] / area;
            for (int k = 0; k < 3; ++k) {
                o[k] = uchar(alpha > 0 ? std::clamp(std::lround(sum[k] / sum[3] * 255.0), 0l, 255l)
                                       : 0);
            }
            o[3] = uchar(std::clamp(std::lround(alpha), 0l, 255l));
        }
    }
    return out;
}

// The mean absolute difference of all samples of two pictures of one size, as
// RGBA; colour counts only as far as it shows (weighted by alpha).
inline double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width(); ++i) {
            const double alpha = std::max(p[i * 4 + 3], q[i * 4 + 3]) / 255.0;
            for (int k = 0; k < 3; ++k) {
                sum += std::abs(p[i * 4 + k] - q[i * 4 + k]) * alpha;
            }
            sum += std::abs(p[i * 4 + 3] - q[i * 4 + 3]);
        }
    }
    return sum / (double(x.width()) * x.height() * 4);
}

} // namespace pictavon::test
