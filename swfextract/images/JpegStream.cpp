#include "JpegStream.h"

#include "ByteOrder.h"
#include "SwfError.h"

#include <algorithm>
#include <cstring>
#include <string>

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
        const auto length = size_t(swf_get_be(data.data() + i + 2, 2));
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

// Follows the segments of a JPEG stream in order and keeps the first thing
// that a decoder would refuse: tables that are malformed, a frame or scan
// header that is, a scan before any frame header or using a table not defined
// before it, no frame header or no scan at all, data that ends inside a
// segment.
class StructureCheck {
public:
    void segment(uint8_t marker, std::span<const uint8_t> bytes) {
        const auto length = size_t(swf_get_be(bytes.data() + 2, 2));
        const std::span<const uint8_t> p = bytes.subspan(4, length - 2);
        if (marker == kDqt) {
            quantisationTables(p);
        } else if (marker == kDht) {
            huffmanTables(p);
        } else if (isFrameHeader(marker)) {
            frameHeader(marker, p);
        } else if (marker == kSos) {
            scanHeader(p);
        }
    }
    void cut() { fail("the data ends inside a segment"); }

    // The first problem found, or the empty text.
    std::string finish() {
        if (frame_ == 0) {
            fail("it has no frame header");
        }
        if (!scan_) {
            fail("it has no scan");
        }
        return problem_;
    }

private:
    static constexpr uint8_t kDqt = 0xdb;
    static constexpr uint8_t kDht = 0xc4;

    struct Component {
        uint8_t id;
        uint8_t quantisation;
    };

    void fail(const std::string& why) {
        if (problem_.empty()) {
            problem_ = why;
        }
    }

    void quantisationTables(std::span<const uint8_t> p) {
        while (!p.empty()) {
            const unsigned precision = p[0] >> 4;
            const unsigned id = p[0] & 0x0f;
            const size_t size = 1 + 64 * (precision == 0 ? 1 : 2);
            if (id > 3 || p.size() < size) {
                return fail("a quantisation table is malformed");
            }
            quantisation_[id] = true;
            p = p.subspan(size);
        }
    }

    void huffmanTables(std::span<const uint8_t> p) {
        while (!p.empty()) {
            if (p.size() < 17) {
                return fail("a Huffman table is malformed");
            }
            const unsigned type = p[0] >> 4;
            const unsigned id = p[0] & 0x0f;
            size_t codes = 0;
            for (size_t i = 1; i <= 16; ++i) {
                codes += p[i];
            }
            if (type > 1 || id > 3 || codes > 256 || p.size() < 17 + codes) {
                return fail("a Huffman table is malformed");
            }
            (type == 0 ? dc_ : ac_)[id] = true;
            p = p.subspan(17 + codes);
        }
    }

    void frameHeader(uint8_t marker, std::span<const uint8_t> p) {
        if (frame_ != 0) {
            return fail("it has a second frame header");
        }
        frame_ = marker;
        const size_t count = p.size() >= 6 ? p[5] : 0;
        if (count == 0 || p.size() != 6 + 3 * count) {
            return fail("its frame header is malformed");
        }
        if ((p[1] == 0 && p[2] == 0) || (p[3] == 0 && p[4] == 0)) {
            return fail("its frame header gives the picture no size");
        }
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* c = &p[6 + 3 * i];
            const unsigned across = c[1] >> 4;
            const unsigned down = c[1] & 0x0f;
            if (across < 1 || across > 4 || down < 1 || down > 4 || c[2] > 3) {
                return fail("its frame header is malformed");
            }
            components_.push_back({c[0], c[2]});
        }
    }

    void scanHeader(std::span<const uint8_t> p) {
        if (frame_ == 0) {
            return fail("a scan comes before the frame header");
        }
        scan_ = true;
        const size_t count = p.empty() ? 0 : p[0];
        if (count < 1 || count > 4 || p.size() != 4 + 2 * count) {
            return fail("a scan header is malformed");
        }
        const bool progressive = (frame_ & 0x03) == 0x02;
        const bool lossless = (frame_ & 0x03) == 0x03;
        const bool huffman = frame_ < 0xc9;
        const uint8_t start = p[1 + 2 * count];
        const uint8_t refining = p[3 + 2 * count] >> 4;
        // Which Huffman tables the scan decodes with.
        const bool usesDc = !progressive || (start == 0 && refining == 0);
        const bool usesAc = !lossless && (!progressive || start > 0);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t id = p[1 + 2 * i];
            const unsigned dc = p[2 + 2 * i] >> 4;
            const unsigned ac = p[2 + 2 * i] & 0x0f;
            const auto component = std::find_if(components_.begin(), components_.end(),
                                                [&](const Component& c) { return c.id == id; });
            if (component == components_.end()) {
                return fail("a scan names a component the frame header does not have");
            }
            if (!lossless && !quantisation_[component->quantisation]) {
                return fail("its scan uses quantisation table " +
                            std::to_string(component->quantisation) + ", which is not defined");
            }
            if (huffman && usesDc && (dc > 3 || !dc_[dc])) {
                return fail("its scan uses DC Huffman table " + std::to_string(dc) +
                            ", which is not defined");
            }
            if (huffman && usesAc && (ac > 3 || !ac_[ac])) {
                return fail("its scan uses AC Huffman table " + std::to_string(ac) +
                            ", which is not defined");
            }
        }
    }

    std::string problem_;
    bool quantisation_[4] = {};
    bool dc_[4] = {};
    bool ac_[4] = {};
    std::vector<Component> components_; // of the frame header
    uint8_t frame_ = 0;                 // the frame header's marker; 0 before it
    bool scan_ = false;
};

} // namespace

JpegPieces rebuildJpegPieces(std::initializer_list<std::span<const uint8_t>> parts) {
    static constexpr uint8_t kStart[2] = {0xff, kSoi};
    static constexpr uint8_t kEnd[2] = {0xff, kEoi};
    JpegPieces out;
    out.pieces.emplace_back(kStart);
    out.head.assign(kStart, kStart + 2);
    bool sawSegment = false;
    bool sawScan = false;
    StructureCheck check;
    for (auto part : parts) {
        const bool whole = walkSegments(part, [&](uint8_t marker, std::span<const uint8_t> bytes) {
            if (marker == kSoi || marker == kEoi) {
                return true;
            }
            sawSegment = true;
            check.segment(marker, bytes);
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
        if (!whole) {
            check.cut();
        }
    }
    if (!sawSegment) {
        throw SwfError("the image data is not JPEG data");
    }
    out.pieces.emplace_back(kEnd);
    out.damage = check.finish();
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
            size.height = uint32_t(swf_get_be(bytes.data() + 5, 2));
            size.width = uint32_t(swf_get_be(bytes.data() + 7, 2));
            return false;
        }
        return marker != kSos;
    });
    return size;
}

} // namespace swf
