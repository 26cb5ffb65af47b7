#include "PngDecoder.h"

#include "Pixels.h"
#include "PngWriter.h"
#include "SwfError.h"

#include <png.h>
#include <string>

namespace swf {

namespace {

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

void decodePng(std::span<const uint8_t> png, std::optional<PngRows>& rows) {
    PngImage decoder;
    png_image& image = decoder.image;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        failed(image);
    }
    checkDimensions(image.width, image.height);
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    rows.emplace(image.width, image.height, alpha ? 4 : 3);
    // The rows lie a filter byte apart, which the stride (in samples) allows for.
    const auto stride = png_int_32(rows->rowBytes() + 1);
    if (png_image_finish_read(&image, nullptr, rows->row(0), stride, nullptr) == 0) {
        failed(image);
    }
}

} // namespace swf
