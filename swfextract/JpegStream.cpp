#include "JpegStream.h"

#include "SwfError.h"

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
                    ++end;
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

std::vector<uint8_t> rebuildJpeg(std::initializer_list<std::span<const uint8_t>> parts) {
    std::vector<uint8_t> out;
    size_t total = 2;
    for (auto part : parts) {
        total += part.size();
    }
    out.reserve(total + 2);
    out.push_back(0xff);
    out.push_back(kSoi);
    bool sawSegment = false;
    bool sawScan = false;
    for (auto part : parts) {
        const bool whole = walkSegments(part, [&](uint8_t marker, std::span<const uint8_t> bytes) {
            if (marker == kSoi || marker == kEoi) {
                return true;
            }
            sawSegment = true;
            sawScan = sawScan || marker == kSos;
            out.insert(out.end(), bytes.begin(), bytes.end());
            return true;
        });
        if (!whole && !sawScan) {
            throw SwfError("the JPEG data is damaged (a segment runs past its end)");
        }
    }
    if (!sawSegment) {
        throw SwfError("the image data is not JPEG data");
    }
    out.push_back(0xff);
    out.push_back(kEoi);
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
