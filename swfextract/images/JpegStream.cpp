#include "JpegStream.h"

#include "SwfError.h"

#include <algorithm>
#include <cstring>

namespace swf {

namespace {

constexpr uint8_t kSoi = 0xd8;
constexpr uint8_t kEoi = 0xd9;
constexpr uint8_t kSos = 0xda;

bool isStandalone(uint8_t marker) {
    return marker == kSoi || marker == kEoi || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

bool isFrameHeader(uint8_t marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Walks the segments of JPEG data, calling `segment(marker, bytes)` for every
// marker segment with its whole bytes (a scan includes its entropy-coded data).
// SOI and EOI are reported with their two bytes. Stops at data that is not a
// marker where one must stand. Returns false when the data ends inside a
// segment header (the data is damaged there).
template <typename Visit> bool walkSegments(std::span<const uint8_t> data, Visit segment) {
    const size_t n = data.size();
    size_t i = 0;
    while (i < n) {
        if (data[i] != 0xff) {
            return true; // not a marker: whatever follows is not JPEG data
        }
        while (i + 1 < n && data[i + 1] == 0xff) {
            ++i; // fill bytes
        }
        if (i + 1 >= n) {
            return true;
        }
        const uint8_t marker = data[i + 1];
        if (isStandalone(marker)) {
            if (!segment(marker, data.subspan(i, 2))) {
                return true;
            }
            i += 2;
            continue;
        }
        if (i + 4 > n) {
            return false;
        }
        const size_t length = size_t(data[i + 2]) << 8 | data[i + 3];
        if (length < 2 || i + 2 + length > n) {
            return false;
        }
        size_t end = i + 2 + length;
        if (marker == kSos) {
            // Entropy-coded data runs to the next marker other than a restart
            // marker or a stuffed zero byte.
            while (end + 1 < n) {
                if (data[end] != 0xff) {
                    const void* marker = std::memchr(&data[end], 0xff, n - end);
                    end = marker ? size_t(static_cast<const uint8_t*>(marker) - data.data()) : n;
                    continue;
                }
                const uint8_t next = data[end + 1];
                if (next == 0x00 || (next >= 0xd0 && next <= 0xd7)) {
                    end += 2;
                } else if (next == 0xff) {
                    ++end; // a fill byte; look again at the next one
                } else {
                    break;
                }
            }
            if (end + 1 >= n) {
                end = n; // the data ends inside the scan
            }
        }
        if (!segment(marker, data.subspan(i, end - i))) {
            return true;
        }
        i = end;
    }
    return true;
}

} // namespace

JpegPieces rebuildJpegPieces(std::initializer_list<std::span<const uint8_t>> parts) {
    static constexpr uint8_t kStart[2] = {0xff, kSoi};
    static constexpr uint8_t kEnd[2] = {0xff, kEoi};
    JpegPieces out;
    out.pieces.emplace_back(kStart);
    out.head.assign(kStart, kStart + 2);
    bool sawSegment = false;
    bool sawScan = false;
    for (auto part : parts) {
        const bool whole = walkSegments(part, [&](uint8_t marker, std::span<const uint8_t> bytes) {
            if (marker == kSoi || marker == kEoi) {
                return true;
            }
            sawSegment = true;
            if (!sawScan) {
                // A scan's marker and length end the head: reading a frame
                // header stops there.
                const size_t kept =
                    marker == kSos ? std::min<size_t>(bytes.size(), 4) : bytes.size();
                out.head.insert(out.head.end(), bytes.begin(), bytes.begin() + ptrdiff_t(kept));
            }
            sawScan = sawScan || marker == kSos;
            std::span<const uint8_t>& last = out.pieces.back();
            if (last.data() + last.size() == bytes.data()) {
                last = {last.data(), last.size() + bytes.size()}; // runs on in the input
            } else {
                out.pieces.push_back(bytes);
            }
            return true;
        });
        if (!whole && !sawScan) {
            throw SwfError("the JPEG data is damaged (a segment runs past its end)");
        }
    }
    if (!sawSegment) {
        throw SwfError("the image data is not JPEG data");
    }
    out.pieces.emplace_back(kEnd);
    return out;
}

size_t JpegPieces::size() const {
    size_t total = 0;
    for (const auto piece : pieces) {
        total += piece.size();
    }
    return total;
}

void JpegPieces::copyTo(uint8_t* out) const {
    for (const auto piece : pieces) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    }
}

std::vector<uint8_t> JpegPieces::joined() const {
    std::vector<uint8_t> out(size());
    copyTo(out.data());
    return out;
}

JpegSize jpegSize(std::span<const uint8_t> data) {
    JpegSize size;
    walkSegments(data, [&](uint8_t marker, std::span<const uint8_t> bytes) {
        if (isFrameHeader(marker) && bytes.size() >= 9) {
            size.height = uint32_t(bytes[5]) << 8 | bytes[6];
            size.width = uint32_t(bytes[7]) << 8 | bytes[8];
            return false;
        }
        return marker != kSos;
    });
    return size;
}

} // namespace swf
