#include "Pixels.h"

#include "SwfError.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <libdeflate.h>
#include <memory>
#include <string>

namespace swf {

void checkDimensions(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) {
        throw SwfError("the bitmap has no pixels (" + std::to_string(width) + "x" +
                       std::to_string(height) + ")");
    }
    if (width * height > kMaxPixels) {
        throw SwfError("the bitmap is too large (" + std::to_string(width) + "x" +
                       std::to_string(height) + " pixels)");
    }
}

void unpremultiply(std::span<uint8_t> rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 0) {
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
            continue;
        }
        if (a == 255) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            const unsigned v = std::min<unsigned>(rgba[i + c], a);
            rgba[i + c] = uint8_t((v * 255 + a / 2) / a);
        }
    }
}

// ---- JPEG -----------------------------------------------------------------

namespace {

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void ignoreJpegMessage(j_common_ptr, int) {}

} // namespace

Pixels decodeJpeg(std::span<const uint8_t> jpeg) {
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    errors.base.emit_message = ignoreJpegMessage;
    Pixels pixels;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        throw SwfError(std::string("the JPEG data cannot be decoded (") + errors.message + ")");
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        throw SwfError("CMYK JPEG data is not supported");
    }
    if (info.image_width == 0 || info.image_height == 0 ||
        uint64_t(info.image_width) * info.image_height > kMaxPixels) {
        const uint32_t width = info.image_width;
        const uint32_t height = info.image_height;
        jpeg_destroy_decompress(&info);
        checkDimensions(width, height);
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    pixels.width = info.output_width;
    pixels.height = info.output_height;
    pixels.channels = 3;
    pixels.samples.resize(size_t(pixels.width) * pixels.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.samples.data() + size_t(info.output_scanline) * pixels.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

// ---- GIF ------------------------------------------------------------------

namespace {

struct GifInput {
    std::span<const uint8_t> data;
    size_t at = 0;
};

int readGif(GifFileType* gif, GifByteType* out, int n) {
    auto* input = static_cast<GifInput*>(gif->UserData);
    const size_t take = std::min(size_t(n), input->data.size() - input->at);
    std::memcpy(out, input->data.data() + input->at, take);
    input->at += take;
    return int(take);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

} // namespace

Pixels decodeGif(std::span<const uint8_t> data) {
    GifInput input{data};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, readGif, &error));
    if (!gif) {
        throw SwfError(std::string("the GIF data cannot be read (") + GifErrorString(error) + ")");
    }
    if (DGifSlurp(gif.get()) != GIF_OK || gif->ImageCount < 1) {
        throw SwfError(std::string("the GIF data cannot be decoded (") +
                       GifErrorString(gif->Error) + ")");
    }
    const SavedImage& frame = gif->SavedImages[0];
    const GifImageDesc& desc = frame.ImageDesc;
    uint32_t width = uint32_t(gif->SWidth);
    uint32_t height = uint32_t(gif->SHeight);
    if (width == 0 || height == 0) {
        width = uint32_t(std::max(desc.Width, 0));
        height = uint32_t(std::max(desc.Height, 0));
    }
    checkDimensions(width, height);
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) {
        throw SwfError("the GIF data has no colour table");
    }
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif.get(), 0, &control);

    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.channels = 4;
    pixels.samples.assign(size_t(width) * height * 4, 0); // outside the frame: transparent
    for (int y = 0; y < desc.Height; ++y) {
        const int64_t row = int64_t(desc.Top) + y;
        if (row < 0 || row >= int64_t(height)) {
            continue;
        }
        for (int x = 0; x < desc.Width; ++x) {
            const int64_t column = int64_t(desc.Left) + x;
            if (column < 0 || column >= int64_t(width)) {
                continue;
            }
            const int index = frame.RasterBits[size_t(y) * size_t(desc.Width) + size_t(x)];
            uint8_t* out = &pixels.samples[(size_t(row) * width + size_t(column)) * 4];
            if (index == control.TransparentColor || index >= map->ColorCount) {
                continue;
            }
            const GifColorType& colour = map->Colors[index];
            out[0] = colour.Red;
            out[1] = colour.Green;
            out[2] = colour.Blue;
            out[3] = 255;
        }
    }
    return pixels;
}

// ---- PNG ------------------------------------------------------------------
// Written here rather than through libpng: rows filtered with the usual
// per-row choice of filter, the whole then compressed by libdeflate, which is
// several times faster than zlib at the same size.

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    put32(out, uint32_t(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    put32(out, libdeflate_crc32(0, out.data() + typeAt, size + 4));
}

// Filters one row with each of the five filters and keeps the one whose bytes,
// read as signed, add up to the least. Each filter is one plain loop, which the
// compiler turns into vector code.
void filterRow(const uint8_t* row, const uint8_t* above, size_t stride, int bpp, uint8_t* out,
               std::vector<uint8_t>& scratch) {
    std::vector<uint8_t> noRowAbove;
    if (!above) {
        noRowAbove.assign(stride, 0);
        above = noRowAbove.data();
    }
    scratch.resize(stride * 5);
    uint8_t* f[5];
    for (int k = 0; k < 5; ++k) {
        f[k] = scratch.data() + size_t(k) * stride;
    }
    const size_t b = size_t(bpp);
    for (size_t i = 0; i < b && i < stride; ++i) { // no pixel to the left
        f[0][i] = row[i];
        f[1][i] = row[i];
        f[2][i] = uint8_t(row[i] - above[i]);
        f[3][i] = uint8_t(row[i] - (above[i] >> 1));
        f[4][i] = uint8_t(row[i] - above[i]); // Paeth picks the byte above
    }
    for (size_t i = b; i < stride; ++i) {
        f[0][i] = row[i];
        f[1][i] = uint8_t(row[i] - row[i - b]);
        f[2][i] = uint8_t(row[i] - above[i]);
        f[3][i] = uint8_t(row[i] - ((row[i - b] + above[i]) >> 1));
    }
    for (size_t i = b; i < stride; ++i) {
        const int a = row[i - b];
        const int up = above[i];
        const int c = above[i - b];
        const int pa = std::abs(up - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + up - 2 * c);
        const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
        f[4][i] = uint8_t(row[i] - predictor);
    }
    uint64_t best = UINT64_MAX;
    int bestFilter = 0;
    for (int k = 0; k < 5; ++k) {
        uint64_t sum = 0;
        for (size_t i = 0; i < stride; ++i) {
            const int v = int8_t(f[k][i]);
            sum += uint64_t(v < 0 ? -v : v);
        }
        if (sum < best) {
            best = sum;
            bestFilter = k;
        }
    }
    out[0] = uint8_t(bestFilter);
    std::memcpy(out + 1, f[bestFilter], stride);
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

} // namespace

std::vector<uint8_t> encodePng(const Pixels& pixels) {
    const size_t stride = size_t(pixels.width) * size_t(pixels.channels);
    std::vector<uint8_t> filtered((stride + 1) * pixels.height);
    std::vector<uint8_t> scratch;
    for (uint32_t y = 0; y < pixels.height; ++y) {
        const uint8_t* row = pixels.samples.data() + y * stride;
        filterRow(row, y > 0 ? row - stride : nullptr, stride, pixels.channels,
                  filtered.data() + y * (stride + 1), scratch);
    }
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(6));
    if (!compressor) {
        throw SwfError("not enough memory for the PNG encoder");
    }
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    const size_t packedSize = libdeflate_zlib_compress(
        compressor.get(), filtered.data(), filtered.size(), packed.data(), packed.size());
    if (packedSize == 0) {
        throw SwfError("cannot encode the PNG image");
    }

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    out.reserve(packedSize + 64);
    std::vector<uint8_t> header;
    put32(header, pixels.width);
    put32(header, pixels.height);
    header.insert(header.end(), {8, uint8_t(pixels.channels == 4 ? 6 : 2), 0, 0, 0});
    chunk(out, "IHDR", header.data(), header.size());
    chunk(out, "IDAT", packed.data(), packedSize);
    chunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace swf
