/*
 * Decodes JPEG and GIF data into 8-bit sample rows and encodes RGB or RGBA samples as PNG. libjpeg
 * and libpng report failure by a long jump back to a setjmp point inside the calling function,
 * giflib by a return code, and each failure becomes an SwfError carrying the library's text.
 * checkDimensions guards every decoded size before sample memory is allocated. unpremultiply turns
 * premultiplied RGBA into straight alpha in place.
 */
#include "Pixels.h"

#include "SwfError.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <string>

namespace swf {

// A zero side is rejected first, so the product test only sees real sizes; the product is taken in
// 64 bits before it is compared with kMaxPixels.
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

// Each pixel is four bytes with alpha last, and a trailing partial pixel is left alone. Fully
// transparent pixels get zero colour and opaque ones are kept as they are. The others are scaled
// by 255/a with rounding: a = 128 and v = 64 give (16320 + 64) / 128 = 128.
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
            // A premultiplied channel above its alpha has no straight value, so clamping keeps the
            // result at most 255: v = 200 with a = 128 becomes 128, and then 255.
            const unsigned v = std::min<unsigned>(rgba[i + c], a);
            rgba[i + c] = uint8_t((v * 255 + a / 2) / a);
        }
    }
}

// ---- JPEG -----------------------------------------------------------------

namespace {

// base must stay the first member, because libjpeg hands back only the jpeg_error_mgr pointer and
// onJpegError casts it to the whole struct.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default exit: it stores the formatted message and jumps back to decodeJpeg's
// setjmp point, which destroys the decoder and throws.
void onJpegError(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings and trace messages are dropped; only fatal errors reach onJpegError.
void ignoreJpegMessage(j_common_ptr, int) {}

} // namespace

Pixels decodeJpeg(std::span<const uint8_t> jpeg) {
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    errors.base.emit_message = ignoreJpegMessage;
    Pixels pixels;
    // Every library error below comes back here with a nonzero value, and the decompressor is
    // destroyed before the throw.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        throw SwfError(std::string("the JPEG data cannot be decoded (") + errors.message + ")");
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // Four-channel colour spaces are refused; only three samples per pixel are produced.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        throw SwfError("CMYK JPEG data is not supported");
    }
    // The size is checked from the header before any pixel memory is allocated. checkDimensions
    // runs only when the size is bad, so in this branch it always throws, after the decompressor
    // has been freed.
    if (info.image_width == 0 || info.image_height == 0 ||
        uint64_t(info.image_width) * info.image_height > kMaxPixels) {
        const uint32_t width = info.image_width;
        const uint32_t height = info.image_height;
        jpeg_destroy_decompress(&info);
        checkDimensions(width, height);
    }
    // libjpeg converts any other output colour space, such as grayscale, to three samples per
    // pixel, which the buffer below assumes.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    pixels.width = info.output_width;
    pixels.height = info.output_height;
    pixels.channels = 3;
    pixels.samples.resize(size_t(pixels.width) * pixels.height * 3);
    // Rows are decoded one at a time straight into their place in samples; output_scanline
    // advances by the rows read.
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

// The data being read, and how much of it giflib has taken so far.
struct GifInput {
    std::span<const uint8_t> data;
    size_t at = 0;
};

// Serves giflib's reads from memory: it copies at most n bytes from the current position and
// returns fewer once the data runs out, so reads never go past the end.
int readGif(GifFileType* gif, GifByteType* out, int n) {
    auto* input = static_cast<GifInput*>(gif->UserData);
    const size_t take = std::min(size_t(n), input->data.size() - input->at);
    std::memcpy(out, input->data.data() + input->at, take);
    input->at += take;
    return int(take);
}

// Lets unique_ptr close the GIF handle on every exit, including the throws below; the close's own
// error code is ignored.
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
    // DGifSlurp decodes every frame into memory, but only the first is used.
    if (DGifSlurp(gif.get()) != GIF_OK || gif->ImageCount < 1) {
        throw SwfError(std::string("the GIF data cannot be decoded (") +
                       GifErrorString(gif->Error) + ")");
    }
    const SavedImage& frame = gif->SavedImages[0];
    const GifImageDesc& desc = frame.ImageDesc;
    // The canvas is the logical screen. A file with a zero screen size falls back to the first
    // frame's size, with negative values taken as zero so that checkDimensions rejects them.
    uint32_t width = uint32_t(gif->SWidth);
    uint32_t height = uint32_t(gif->SHeight);
    if (width == 0 || height == 0) {
        width = uint32_t(std::max(desc.Width, 0));
        height = uint32_t(std::max(desc.Height, 0));
    }
    checkDimensions(width, height);
    // A frame's local colour table takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) {
        throw SwfError("the GIF data has no colour table");
    }
    // Preset so that a frame without a graphics control block has no transparent colour.
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif.get(), 0, &control);

    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.channels = 4;
    pixels.samples.assign(size_t(width) * height * 4, 0); // outside the frame: transparent
    // The frame is placed at its Left/Top offset on the canvas, and pixels falling outside the
    // canvas are skipped. Example: a 10-wide frame at Left 95 on a 100-wide canvas writes only
    // columns 95 to 99.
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
            // RasterBits holds the frame's own rows, each desc.Width indices long.
            const int index = frame.RasterBits[size_t(y) * size_t(desc.Width) + size_t(x)];
            uint8_t* out = &pixels.samples[(size_t(row) * width + size_t(column)) * 4];
            // The transparent index, and any index beyond the colour table, leave the pixel at
            // zero, fully transparent.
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

namespace {

// libpng's write callback: it appends each chunk of encoded bytes to the vector given to
// png_set_write_fn.
void appendPng(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Output goes to memory, so there is nothing to flush.
void flushPng(png_structp) {}

// Stores libpng's message in the string passed as the error pointer and jumps back to encodePng's
// setjmp point; control must not return to libpng.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

} // namespace

// Writes RGBA when channels is 4 and RGB otherwise, at deflate level 6, one row of width ×
// channels bytes at a time; for example, 100 pixels × 4 channels gives 400-byte rows.
std::vector<uint8_t> encodePng(const Pixels& pixels) {
    std::vector<uint8_t> out;
    // A first guess at the encoded size, to cut down on reallocations; the vector grows past it as
    // needed.
    out.reserve(pixels.samples.size() / 2 + 1024);
    std::string error;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        throw SwfError("cannot start the PNG encoder");
    }
    // Any libpng error after this point lands here, and both structures are freed before the throw
    // with the stored message.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw SwfError("cannot encode the PNG image (" + error + ")");
    }
    png_set_write_fn(png, &out, appendPng, flushPng);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, pixels.width, pixels.height, 8,
                 pixels.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = size_t(pixels.width) * size_t(pixels.channels);
    for (uint32_t y = 0; y < pixels.height; ++y) {
        png_write_row(png, pixels.samples.data() + y * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace swf
