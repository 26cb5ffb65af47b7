/*
 * Decodes PNG data with libpng in two ways. decodePng uses the simplified png_image API to decode
 * the whole picture into PngRows in one call. decodePngRows uses the classic read API, fed from
 * memory, and passes rows one at a time to RowsOut. There, libpng errors reach onReadError, which
 * copies the message and jumps back to the setjmp in decodePngRows; that code frees libpng's state
 * and throws SwfError.
 */
#include "PngDecoder.h"

#include "ImageContext.h"
#include "Pixels.h"
#include "PngWriter.h"
#include "SwfError.h"

#include <cstdio>
#include <cstring>
#include <png.h>
#include <string>
#include <vector>

namespace swf {

namespace {

// The destructor frees the png_image's state on every way out of decodePng, including when
// failed() throws.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

[[noreturn]] void failed(const png_image& image) {
    throw SwfError(std::string("the embedded PNG is damaged: ") + image.message);
}

} // namespace

void decodePng(std::span<const uint8_t> png, std::optional<PngRows>& rows,
               const ImageContext& context) {
    PngImage decoder;
    png_image& image = decoder.image;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        failed(image);
    }
    checkDimensions(image.width, image.height, context.limits());
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Asking for RGB or RGBA makes the simplified API expand palettes, grey and 16-bit samples
    // into 8-bit channels.
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    rows.emplace(image.width, image.height, alpha ? 4 : 3, context);
    // The rows lie a filter byte apart, which the stride (in samples) allows for.
    const auto stride = png_int_32(rows->rowBytes() + 1);
    if (png_image_finish_read(&image, nullptr, rows->row(0), stride, nullptr) == 0) {
        failed(image);
    }
}

namespace {

struct MemoryInput {
    std::span<const uint8_t> data;
    size_t at = 0;
};

void readFromMemory(png_structp png, png_bytep out, size_t n) {
    auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    // Comparing against the bytes left avoids overflowing at + n. png_error does not return here:
    // it goes through onReadError.
    if (input->data.size() - input->at < n) {
        png_error(png, "the data ends too soon");
    }
    std::memcpy(out, input->data.data() + input->at, n);
    input->at += n;
}

struct ReadErrors {
    char message[200] = "";
};

void onReadError(png_structp png, png_const_charp message) {
    auto* errors = static_cast<ReadErrors*>(png_get_error_ptr(png));
    // The message is copied into the caller's buffer, cut to 199 characters, before the jump
    // leaves libpng.
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Decodes the rows, or returns false for interlaced data; `png` is set up.
// Errors come back through the jump set by the caller.
bool readRows(png_structp png, png_infop info, RowsOut& out, std::vector<uint8_t>& row,
              const Limits& limits) {
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // This is tested before checkDimensions and out.start, so interlaced data returns false having
    // handed nothing to `out`.
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        return false;
    }
    checkDimensions(width, height, limits);
    png_set_expand(png); // palettes, grey below 8 bits and transparent colours
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // This applies the transforms, so the channel count and row bytes below describe the expanded
    // rows.
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    row.resize(png_get_rowbytes(png, info));
    out.start(width, height, channels);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        out.add(row.data());
    }
    return true;
}

} // namespace

bool decodePngRows(std::span<const uint8_t> data, RowsOut& out, const Limits& limits) {
    ReadErrors errors;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onReadError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw SwfError("not enough memory");
    }
    MemoryInput input{data};
    png_set_read_fn(png, &input, readFromMemory);
    std::vector<uint8_t> row;
    bool done = false;
    // The jump target is set once png, info and input exist. A jump from inside readRows lands
    // here with a nonzero value.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw SwfError(std::string("the embedded PNG is damaged: ") + errors.message);
    }
    // SwfError from checkDimensions or from `out` is a C++ exception, not a jump, so the libpng
    // structs are freed here before it passes on.
    try {
        done = readRows(png, info, out, row, limits);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return done;
}

} // namespace swf
