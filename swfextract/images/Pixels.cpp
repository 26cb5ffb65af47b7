/*
 * Turns bitmap data into rows of pixels: JPEG through libjpeg, the first frame of a GIF through
 * giflib, and premultiplied RGBA back to straight colour through one shared lookup table. Each
 * decoder checks the picture's size against the limits before making anything for it. It then
 * hands rows one at a time to a JpegRowsOut or a RowsOut, or fills a PngRows made here. Errors
 * from either library become SwfError. libjpeg's errors come back by longjmp into decodeJpegRows,
 * so every path out destroys the decompressor first.
 */
#include "Pixels.h"

#include "ByteOrder.h"
#include "GifMemory.h"
#include "ImageContext.h"
#include "PngWriter.h"
#include "SwfError.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <libdeflate.h>
#include <memory>
#include <string>
#include <vector>

namespace swf {

// Width and height are taken as 64-bit so their product cannot overflow for 32-bit sizes. For
// example, 65535 x 65535 is 4294836225, which is compared whole with limits.pixels.
void checkDimensions(uint64_t width, uint64_t height, const Limits& limits) {
    if (width == 0 || height == 0) {
        throw SwfError("the bitmap has no pixels (" + std::to_string(width) + "x" +
                       std::to_string(height) + ")");
    }
    if (width * height > limits.pixels) {
        throw SwfError("the bitmap is too large (" + std::to_string(width) + "x" +
                       std::to_string(height) + " pixels)");
    }
}

namespace {

// A 64 KiB table indexed by alpha * 256 + colour. Colour is clamped to alpha, so no result passes
// 255, and adding a / 2 rounds to nearest. For example, alpha 128 and colour 64 give (64 * 255 +
// 64) / 128 = 128. Alpha 0 gives 0.
struct UnpremultiplyTable {
    uint8_t at[256 * 256];
    UnpremultiplyTable() {
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned v = 0; v < 256; ++v) {
                at[a * 256 + v] = a == 0 ? 0 : uint8_t((std::min(v, a) * 255 + a / 2) / a);
            }
        }
    }
};

} // namespace

const uint8_t* unpremultiplyTable() {
    // Built once, on the first call. In C++11 and later, initialising a function-local static is
    // thread-safe, so threads may call this at the same time.
    static const UnpremultiplyTable table;
    return table.at;
}

void unpremultiply(std::span<uint8_t> rgba) {
    const uint8_t* table = unpremultiplyTable();
    // Steps a whole pixel at a time, and trailing bytes that do not make four are left alone. The
    // alpha byte picks the table's row and is itself unchanged.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const uint8_t* divided = table + unsigned(rgba[i + 3]) * 256;
        rgba[i] = divided[rgba[i]];
        rgba[i + 1] = divided[rgba[i + 1]];
        rgba[i + 2] = divided[rgba[i + 2]];
    }
}

// Unlike unpremultiply, alpha comes from a separate plane of `count` bytes and is written into
// each pixel's fourth byte, so `rgba` must hold 4 x count bytes.
void unpremultiplyWithAlpha(uint8_t* rgba, const uint8_t* alpha, size_t count) {
    const uint8_t* table = unpremultiplyTable();
    uint8_t* o = rgba;
    for (size_t x = 0; x < count; ++x) {
        const uint8_t* divided = table + unsigned(alpha[x]) * 256;
        o[0] = divided[o[0]];
        o[1] = divided[o[1]];
        o[2] = divided[o[2]];
        o[3] = alpha[x];
        o += 4;
    }
}

// ---- JPEG -----------------------------------------------------------------

namespace {

// jpeg_error_mgr must be the first member. libjpeg hands back the `err` pointer it was given, and
// onJpegError casts that pointer back to this struct.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error exit, which would end the process. The message is formatted
// while the decompressor is still alive, then control jumps back to the setjmp in decodeJpegRows.
void onJpegError(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings are dropped, so data that is damaged but still readable decodes without printing
// anything.
void ignoreJpegMessage(j_common_ptr, int) {}

} // namespace

void decodeJpegRows(std::span<const uint8_t> jpeg, int channels, unsigned eighths,
                    size_t memoryLimit, JpegRowsOut& out, const Limits& limits) {
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    errors.base.emit_message = ignoreJpegMessage;
    // Every libjpeg failure after this point lands here. JERR_NO_BACKING_STORE is raised when the
    // decoder needs more than max_memory_to_use, so it is reported as the memory limit rather than
    // as damage.
    if (setjmp(errors.jump) != 0) {
        const bool tooMuch = errors.base.msg_code == JERR_NO_BACKING_STORE;
        jpeg_destroy_decompress(&info);
        if (tooMuch) {
            throw SwfError("decoding the JPEG data would take more than " + sizeText(memoryLimit));
        }
        throw SwfError(std::string("the JPEG data cannot be decoded (") + errors.message + ")");
    }
    jpeg_create_decompress(&info);
    // Past the limit the decoder asks for memory on disk, which it does not
    // have, and gives up.
    info.mem->max_memory_to_use = long(std::min<size_t>(memoryLimit, LONG_MAX));
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // CMYK and YCCK are refused right after the header, before any output memory exists.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        throw SwfError("CMYK JPEG data is not supported");
    }
    // The size is tested here only so the decompressor can be freed first. checkDimensions then
    // always throws, with its own message, for the same condition.
    if (info.image_width == 0 || info.image_height == 0 ||
        uint64_t(info.image_width) * info.image_height > limits.pixels) {
        const uint32_t width = info.image_width;
        const uint32_t height = info.image_height;
        jpeg_destroy_decompress(&info);
        checkDimensions(width, height, limits);
    }
    // The same colour conversion either way; RGBA only packs an opaque alpha byte after each pixel.
    info.out_color_space = channels == 4 ? JCS_EXT_RGBA : JCS_RGB;
    // scale_num / 8 is libjpeg's output scale: eighths 4 turns 1000x600 into 500x300. Values
    // outside 1 to 8 are clamped, so 0 decodes at 1/8.
    info.scale_num = std::clamp(eighths, 1u, 8u);
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    // `out` may throw while rows are read, and the decompressor is destroyed before the exception
    // goes on. Each scanline is decoded straight into the memory `out` gives for that row, so no
    // whole picture is held here.
    try {
        // output_width and output_height carry the scaled size, known only after
        // jpeg_start_decompress.
        out.start(info.output_width, info.output_height);
        while (info.output_scanline < info.output_height) {
            const uint32_t y = info.output_scanline;
            JSAMPROW row = out.row(y);
            jpeg_read_scanlines(&info, &row, 1);
            out.rowDone(y);
        }
    } catch (...) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

void decodeJpeg(std::span<const uint8_t> jpeg, int channels, std::optional<PngRows>& rows,
                unsigned eighths, const ImageContext& context) {
    // Adapts PngRows to JpegRowsOut: start makes the rows at the decoded size, and each row is
    // decoded directly into the memory of PngRows.
    struct IntoRows final : JpegRowsOut {
        std::optional<PngRows>& rows;
        int channels;
        const ImageContext& context;
        IntoRows(std::optional<PngRows>& r, int c, const ImageContext& i)
            : rows(r), channels(c), context(i) {}
        void start(uint32_t width, uint32_t height) override {
            rows.emplace(width, height, channels, context);
        }
        uint8_t* row(uint32_t y) override { return rows->row(y); }
    } into(rows, channels, context);
    decodeJpegRows(jpeg, channels, eighths, 0, into, context.limits());
}

// ---- GIF ------------------------------------------------------------------

namespace {

[[noreturn]] void gifFailed(const GifFileType* gif) {
    throw SwfError(std::string("the GIF data cannot be decoded (") + GifErrorString(gif->Error) +
                   ")");
}

// Reads the records before the first frame: extensions, of which the graphic
// control block before the frame is kept; then the frame's descriptor.
GraphicsControlBlock readUpToFirstFrame(GifFileType* gif) {
    // Without a graphic control extension no colour is transparent. A later control block
    // overwrites an earlier one, so the one nearest the frame is kept.
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) {
            gifFailed(gif);
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) {
                gifFailed(gif);
            }
            return control;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            throw SwfError("the GIF data holds no picture");
        }
        // Any record other than an image descriptor, a trailer or an extension is treated as a
        // decoding failure.
        if (type != EXTENSION_RECORD_TYPE) {
            gifFailed(gif);
        }
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
            gifFailed(gif);
        }
        // The first block holds its size byte and then its data, which DGifExtensionToGCB reads.
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
            DGifExtensionToGCB(block[0], block + 1, &control);
        }
        // The extension's remaining sub-blocks are skipped so the next record type can be read.
        while (block) {
            if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
                gifFailed(gif);
            }
        }
    }
}

// The frame's rows in the order the data holds them: top to bottom, or the
// four passes of an interlaced frame.
std::vector<uint32_t> frameRowOrder(uint32_t height, bool interlaced) {
    std::vector<uint32_t> order;
    order.reserve(height);
    if (!interlaced) {
        for (uint32_t y = 0; y < height; ++y) {
            order.push_back(y);
        }
        return order;
    }
    // The four interlace passes take every eighth row from 0, every eighth from 4, every fourth
    // from 2, and every second from 1. For height 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    static const uint32_t start[] = {0, 4, 2, 1};
    static const uint32_t step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (uint32_t y = start[pass]; y < height; y += step[pass]) {
            order.push_back(y);
        }
    }
    return order;
}

} // namespace

// Walks the raw bytes past the 13-byte header and logical screen descriptor. Byte 10 is the packed
// field, whose bit 7 flags a global colour table and whose low 3 bits N size it at 3 x 2^(N+1)
// bytes; for example, N = 7 gives 768.
GifFrameSize firstGifFrameSize(std::span<const uint8_t> gif) {
    if (gif.size() < 13) {
        return {};
    }
    size_t at = 13;
    if (gif[10] & 0x80) { // the global colour table
        at += size_t(3) << ((gif[10] & 7) + 1);
    }
    while (at < gif.size()) {
        // Width and height are little-endian 16-bit values 5 and 7 bytes past the 0x2c separator,
        // so 9 bytes must remain.
        if (gif[at] == 0x2c) { // an image descriptor: left, top, width, height
            if (gif.size() - at < 9) {
                return {};
            }
            return {uint32_t(swf_get_le(gif.data() + at + 5, 2)),
                    uint32_t(swf_get_le(gif.data() + at + 7, 2))};
        }
        // Anything other than an extension introducer, a trailer included, ends the search with
        // size zero.
        if (gif[at] != 0x21 || gif.size() - at < 2) {
            return {};
        }
        at += 2; // the extension's label; then its blocks, each after its size, up to an empty one
        // Each sub-block is its size byte plus that many bytes. For example, sizes 4 then 0 move
        // `at` by 5, and the ++ below steps over the empty block.
        while (at < gif.size() && gif[at] != 0) {
            at += size_t(gif[at]) + 1;
        }
        ++at;
    }
    return {};
}

namespace {

// GIF data opened up to its first frame, whose size is checked before
// anything is made for it (only the first frame is shown, so only it is read).
class FirstGifFrame {
public:
    // Opening reads up to the first frame's descriptor, so both the frame's size and the screen's
    // size are checked before any pixel memory is made. A screen with zero width or height takes
    // the frame's size.
    FirstGifFrame(std::span<const uint8_t> data, const Limits& limits) : input_{data} {
        int error = 0;
        gif_ = openGifMemory(input_, error);
        if (!gif_) {
            throw SwfError(std::string("the GIF data cannot be read (") + GifErrorString(error) +
                           ")");
        }
        control_ = readUpToFirstFrame(gif_.get());
        const GifImageDesc& desc = gif_->Image;
        // Negative sizes from giflib become 0, which checkDimensions refuses.
        frameWidth = uint32_t(std::max(desc.Width, 0));
        frameHeight = uint32_t(std::max(desc.Height, 0));
        checkDimensions(frameWidth, frameHeight, limits);
        width = uint32_t(gif_->SWidth);
        height = uint32_t(gif_->SHeight);
        if (width == 0 || height == 0) {
            width = frameWidth;
            height = frameHeight;
        }
        checkDimensions(width, height, limits);
        // A frame's local colour table takes precedence over the global one.
        map_ = desc.ColorMap ? desc.ColorMap : gif_->SColorMap;
        if (!map_) {
            throw SwfError("the GIF data has no colour table");
        }
        line_.resize(frameWidth);
    }

    bool interlaced() const { return gif_->Image.Interlace; }
    // The screen row the frame's row lies on, which may be past the screen.
    int64_t screenRow(uint32_t frameRow) const { return int64_t(gif_->Image.Top) + frameRow; }

    // Reads the frame's next line and sets its pixels into the screen row
    // `rowOut` (RGBA), leaving the transparent ones as they are.
    void readLineInto(uint8_t* rowOut) {
        // giflib hands out lines only in stored order, so a line that lands off the screen (null
        // rowOut) is still read to reach the lines after it.
        if (DGifGetLine(gif_.get(), line_.data(), int(frameWidth)) != GIF_OK) {
            gifFailed(gif_.get());
        }
        if (!rowOut) {
            return;
        }
        for (uint32_t x = 0; x < frameWidth; ++x) {
            const int64_t column = int64_t(gif_->Image.Left) + x;
            const int index = line_[x];
            // Pixels past the screen's right edge, pixels with the transparent index, and indexes
            // beyond the colour table are skipped, leaving the zeroed, transparent bytes
            // underneath.
            if (column >= int64_t(width) || index == control_.TransparentColor ||
                index >= map_->ColorCount) {
                continue;
            }
            const GifColorType& colour = map_->Colors[index];
            uint8_t* out = rowOut + size_t(column) * 4;
            out[0] = colour.Red;
            out[1] = colour.Green;
            out[2] = colour.Blue;
            out[3] = 255;
        }
    }

    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
    uint32_t width = 0; // of the screen
    uint32_t height = 0;

private:
    GifMemory input_;
    GifFile gif_;
    GraphicsControlBlock control_{};
    const ColorMapObject* map_ = nullptr;
    std::vector<GifPixelType> line_;
};

} // namespace

void decodeGif(std::span<const uint8_t> data, std::optional<PngRows>& rows,
               const ImageContext& context) {
    FirstGifFrame frame(data, context.limits());
    // The screen is made as RGBA and cleared first, so everything the frame does not cover stays
    // transparent.
    rows.emplace(frame.width, frame.height, 4, context);
    for (uint32_t row = 0; row < frame.height; ++row) {
        std::memset(rows->row(row), 0, rows->rowBytes()); // outside the frame: transparent
    }
    for (const uint32_t frameRow : frameRowOrder(frame.frameHeight, frame.interlaced())) {
        const int64_t y = frame.screenRow(frameRow);
        // Only a non-interlaced frame can stop early. Its rows come in increasing order, so once
        // one is below the screen every later one is too. Interlaced passes go back to upper rows,
        // so every line of them is read.
        if (!frame.interlaced() && y >= int64_t(frame.height)) {
            break; // the rest of the frame lies below the screen
        }
        frame.readLineInto(y < int64_t(frame.height) ? rows->row(uint32_t(y)) : nullptr);
    }
}

// Interlaced frames are refused because rows are handed on top to bottom with only one row held.
bool decodeGifRows(std::span<const uint8_t> data, RowsOut& out, const Limits& limits) {
    FirstGifFrame frame(data, limits);
    if (frame.interlaced()) {
        return false;
    }
    std::vector<uint8_t> row(size_t(frame.width) * 4);
    out.start(frame.width, frame.height, 4);
    uint32_t frameRow = 0;
    for (uint32_t y = 0; y < frame.height; ++y) {
        std::fill(row.begin(), row.end(), 0); // outside the frame: transparent
        if (frameRow < frame.frameHeight && frame.screenRow(frameRow) == y) {
            frame.readLineInto(row.data());
            ++frameRow;
        }
        out.add(row.data());
    }
    return true;
}

} // namespace swf
