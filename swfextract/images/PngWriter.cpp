#include "PngWriter.h"

#include "ByteOrder.h"
#include "ImageContext.h"
#include "Pixels.h"
#include "PngChunks.h"
#include "SwfError.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <memory>

namespace swf {

namespace {

thread_local std::vector<uint8_t> scratch; // one filtered row per filter tried, and zeros

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

libdeflate_compressor* compressorFor(int level) {
    thread_local std::array<Compressor, kMaxPngLevel + 1> compressors;
    Compressor& c = compressors[size_t(level)];
    if (!c) {
        c.reset(libdeflate_alloc_compressor(level));
        if (!c) {
            throw SwfError("not enough memory for the PNG encoder");
        }
    }
    return c.get();
}

// ---- row filters ---------------------------------------------------------------
// Each writes the filtered `row` to `out`; `above` is the unfiltered row above
// (zeros for the first row). The loops are plain so that they become vector code.

inline uint8_t paeth(int a, int up, int c) {
    const int pa = std::abs(up - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + up - 2 * c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? up : c);
}

void filterSub(const uint8_t* row, size_t n, size_t b, uint8_t* out) {
    std::memcpy(out, row, std::min(b, n));
    for (size_t i = b; i < n; ++i) {
        out[i] = uint8_t(row[i] - row[i - b]);
    }
}

void filterUp(const uint8_t* row, const uint8_t* above, size_t n, uint8_t* out) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = uint8_t(row[i] - above[i]);
    }
}

void filterAverage(const uint8_t* row, const uint8_t* above, size_t n, size_t b, uint8_t* out) {
    for (size_t i = 0; i < b && i < n; ++i) {
        out[i] = uint8_t(row[i] - (above[i] >> 1));
    }
    for (size_t i = b; i < n; ++i) {
        out[i] = uint8_t(row[i] - ((row[i - b] + above[i]) >> 1));
    }
}

void filterPaeth(const uint8_t* row, const uint8_t* above, size_t n, size_t b, uint8_t* out) {
    for (size_t i = 0; i < b && i < n; ++i) { // no pixel to the left: Paeth picks the byte above
        out[i] = uint8_t(row[i] - above[i]);
    }
    for (size_t i = b; i < n; ++i) {
        out[i] = uint8_t(row[i] - paeth(row[i - b], above[i], above[i - b]));
    }
}

// The bytes read as signed, their magnitudes added up: the usual estimate of
// how well a filtered row will compress.
uint64_t magnitude(const uint8_t* bytes, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int v = int8_t(bytes[i]);
        sum += unsigned(v < 0 ? -v : v);
    }
    return sum;
}

// Filters row `row` (with `above`) into `out`; returns the filter type byte.
uint8_t filterRow(PngFilter filter, const uint8_t* row, const uint8_t* above, size_t n, size_t b,
                  uint8_t* out) {
    switch (filter) {
    case PngFilter::None:
        std::memcpy(out, row, n);
        return 0;
    case PngFilter::Sub:
        filterSub(row, n, b, out);
        return 1;
    case PngFilter::Up:
        filterUp(row, above, n, out);
        return 2;
    case PngFilter::Average:
        filterAverage(row, above, n, b, out);
        return 3;
    case PngFilter::Paeth:
        filterPaeth(row, above, n, b, out);
        return 4;
    case PngFilter::Chosen:
        break;
    }
    // Tried: Up, Sub and Paeth (Average rarely wins alone, None only on rows
    // that every filter leaves alike); the smallest estimate is kept.
    uint8_t* candidates[3] = {scratch.data() + n, scratch.data() + 2 * n, scratch.data() + 3 * n};
    filterUp(row, above, n, candidates[0]);
    filterSub(row, n, b, candidates[1]);
    filterPaeth(row, above, n, b, candidates[2]);
    static constexpr uint8_t types[3] = {2, 1, 4};
    int best = 0;
    uint64_t bestSum = magnitude(candidates[0], n);
    for (int k = 1; k < 3; ++k) {
        const uint64_t sum = magnitude(candidates[k], n);
        if (sum < bestSum) {
            bestSum = sum;
            best = k;
        }
    }
    std::memcpy(out, candidates[best], n);
    return types[best];
}

// ---- the fast coder ------------------------------------------------------------

// The memory the fast coder's levels work in, the thread's own, kept.
uint8_t* fastLevelBuffer(int level, uint32_t& size) {
    static constexpr uint32_t kSizes[kMaxFastPngLevel + 1] = {
        ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
    thread_local std::vector<uint8_t> buffer;
    size = kSizes[level];
    if (buffer.size() < size) {
        buffer.resize(size);
    }
    return buffer.data();
}

// A zlib stream of `input` by the fast coder, set up for one go or for a stream.
isal_zstream& fastStream(const uint8_t* input, uint32_t size, int level, bool oneGo) {
    // Large (80 KiB): made on the first picture, not with every thread.
    thread_local std::unique_ptr<isal_zstream> made;
    if (!made) {
        made = std::make_unique<isal_zstream>();
    }
    isal_zstream& stream = *made;
    if (oneGo) {
        isal_deflate_stateless_init(&stream);
    } else {
        isal_deflate_init(&stream);
    }
    stream.level = uint32_t(level);
    stream.level_buf = fastLevelBuffer(level, stream.level_buf_size);
    stream.gzip_flag = IGZIP_ZLIB;
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    stream.next_in = const_cast<uint8_t*>(input);
    stream.avail_in = size;
    return stream;
}

// The most a zlib stream of `size` bytes takes: the coder falls back to
// stored blocks, of 5 bytes' header per block, when it cannot gain.
size_t fastBound(size_t size) {
    return size + 5 * (size / 16384 + 1) + 2 + 4 + 1024;
}

// The signature, the header chunk and the data chunk's length and type come
// before the compressed data; the data chunk's checksum and the end chunk after.
constexpr size_t kBeforeData = 8 + (12 + 13) + 8;
constexpr size_t kAfterData = 4 + 12;

} // namespace

PngLevel pngLevelFor(const ImageContext& context, PngSource source) {
    if (const std::optional<int> level = context.pngLevel()) {
        return *level;
    }
    return source == PngSource::Photo ? kPhotoPngLevel : kDrawnPngLevel;
}

namespace {

size_t checkedRowBytes(uint32_t width, uint32_t height, int channels, const Limits& limits) {
    checkDimensions(width, height, limits);
    return size_t(width) * size_t(channels);
}

} // namespace

PngRows::PngRows(uint32_t width, uint32_t height, int channels, const ImageContext& context)
    : width_(width), height_(height), channels_(channels),
      rowBytes_(checkedRowBytes(width, height, channels, context.limits())), context_(context),
      buffer_(KeptBuffer::Rows, (rowBytes_ + 1) * height, context), data_(buffer_.data()) {}

namespace {

// The zlib stream of the rows, by the thorough coder, into `data` (room for `bound`).
size_t thoroughDeflate(const uint8_t* input, size_t size, int level, uint8_t* data, size_t bound) {
    return libdeflate_zlib_compress(compressorFor(level), input, size, data, bound);
}

// The PNG file around compressed data that lies at `file + kBeforeData`.
std::span<const uint8_t> closeFile(uint8_t* file, const PngRows& rows, size_t packedSize) {
    if (packedSize == 0 || packedSize > UINT32_MAX / 2) {
        throw SwfError("cannot encode the PNG image");
    }
    std::memcpy(file, kPngSignature, sizeof kPngSignature);
    uint8_t* header = file + 8 + 8;
    swf_put_be(header, rows.width(), 4);
    swf_put_be(header + 4, rows.height(), 4);
    header[8] = 8;
    header[9] = rows.channels() == 4 ? 6 : 2;
    header[10] = header[11] = header[12] = 0;
    uint8_t* end = closePngChunk(file + 8, "IHDR", 13);
    end = closePngChunk(end, "IDAT", packedSize);
    end = closePngChunk(end, "IEND", 0);
    return {file, size_t(end - file)};
}

// The fast coder streamed into a file of the picture's own that grows with
// the compressed data, for rows past what the thread keeps: memory for the
// data as it comes rather than for the most it could take.
Picture fastStreamed(const uint8_t* input, size_t size, int level, const PngRows& rows) {
    // It starts at 4 MB and grows by half as the data comes, so that memory
    // is cleared and held only as the compressed data needs it.
    std::vector<uint8_t> file(kBeforeData + std::min<size_t>(size / 4, size_t(4) << 20) +
                              kAfterData);
    isal_zstream& stream = fastStream(input, 0, level, false);
    stream.end_of_stream = 0;
    size_t left = size;
    size_t packed = 0;
    constexpr size_t kPiece = size_t(1) << 30;
    for (;;) {
        if (stream.avail_in == 0 && left > 0) {
            stream.avail_in = uint32_t(std::min(left, kPiece));
            left -= stream.avail_in;
            stream.end_of_stream = left == 0;
        }
        if (file.size() - kAfterData - kBeforeData - packed < 64 * 1024) {
            file.resize(file.size() + file.size() / 2);
        }
        stream.next_out = file.data() + kBeforeData + packed;
        stream.avail_out =
            uint32_t(std::min(file.size() - kAfterData - kBeforeData - packed, kPiece));
        const uint32_t offered = stream.avail_out;
        if (isal_deflate(&stream) != COMP_OK) {
            throw SwfError("cannot encode the PNG image");
        }
        packed += offered - stream.avail_out;
        if (stream.internal_state.state == ZSTATE_END) {
            break;
        }
    }
    file.resize(kBeforeData + packed + kAfterData);
    const std::span<const uint8_t> bytes = closeFile(file.data(), rows, packed);
    file.resize(bytes.size());
    return Picture(std::move(file));
}

} // namespace

Picture encodePng(PngRows& rows, PngLevel level, PngFilter filter) {
    const int most = level.coder == PngCoder::Fast ? kMaxFastPngLevel : kMaxPngLevel;
    if (level.level < kMinPngLevel || level.level > most) {
        throw SwfError("the PNG level " + std::to_string(level.level) + " is not one of 0 to " +
                       std::to_string(most));
    }
    const size_t n = rows.rowBytes_;
    const size_t b = size_t(rows.channels_);
    // Bottom row first, so that the row above is still unfiltered when a row
    // is filtered; above the first row lie zeros.
    scratch.resize(n * 5);
    uint8_t* filtered = scratch.data();
    uint8_t* zeros = scratch.data() + 4 * n;
    std::memset(zeros, 0, n);
    for (uint32_t y = rows.height_; y-- > 0;) {
        uint8_t* row = rows.row(y);
        if (filter == PngFilter::Up &&
            y > 0) { // in place: each byte depends on its own column only
            filterUp(row, rows.row(y - 1), n, row);
            row[-1] = 2;
            continue;
        }
        row[-1] = filterRow(filter, row, y > 0 ? rows.row(y - 1) : zeros, n, b, filtered);
        std::memcpy(row, filtered, n);
    }

    // The file is made in the thread's kept memory, the data compressed
    // straight into its place: no fresh pages to clear, no copy.
    const size_t total = (n + 1) * rows.height_;
    const bool fast = level.coder == PngCoder::Fast;
    const size_t bound =
        fast ? fastBound(total) : libdeflate_zlib_compress_bound(compressorFor(level.level), total);
    const size_t fileSize = kBeforeData + bound + kAfterData;
    if (fast && !KeptBuffer::fits(KeptBuffer::Packed, fileSize, rows.context_.limits())) {
        return fastStreamed(rows.data_, total, level.level, rows);
    }
    const KeptBuffer fileBuffer(KeptBuffer::Packed, fileSize, rows.context_);
    uint8_t* file = fileBuffer.data();
    uint8_t* data = file + kBeforeData;
    size_t packedSize = 0;
    if (fast) {
        isal_zstream& stream = fastStream(rows.data_, uint32_t(total), level.level, true);
        stream.next_out = data;
        stream.avail_out = uint32_t(bound);
        if (isal_deflate_stateless(&stream) == COMP_OK) {
            packedSize = stream.total_out;
        }
    } else {
        packedSize = thoroughDeflate(rows.data_, total, level.level, data, bound);
    }
    const std::span<const uint8_t> bytes = closeFile(file, rows, packedSize);
    if (fileBuffer.kept()) {
        return Picture::borrowed(bytes);
    }
    return Picture(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

} // namespace swf
