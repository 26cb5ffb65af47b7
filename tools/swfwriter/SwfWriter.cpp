/*
 * Turns computed RGBA pictures into JPEG, PNG and GIF files and into the bodies of SWF bitmap,
 * naming and binary-data tags, then puts those bodies together into whole SWF files. The picture
 * helpers make or change pixels, and the encoders and tag-body functions turn a Picture or raw
 * bytes into a Bytes buffer. SwfBuilder::tag adds each body with its record header to a buffer
 * that starts with the frame header, end adds the End tag, and build adds the signature and length
 * and compresses what follows the first eight bytes. Header and tag fields are written low byte
 * first through put16 and put32.
 */
#include "SwfWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gif_lib.h>
#include <jpeglib.h>
#include <lzma.h>
#include <map>
#include <png.h>
#include <stdexcept>
#include <zlib.h>

namespace swfwriter {

namespace {

// Only the low 16 bits of v are kept, so 0x12345 is written as the bytes 45 23.
void put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Two 16-bit halves, low half first, so 0x01020304 is written as 04 03 02 01.
void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// Grows the buffer, then copies: GCC 12 misreads vector::insert of a span after
// a few push_backs as a copy out of bounds (-Warray-bounds, optimised builds).
void append(Bytes& out, std::span<const uint8_t> data) {
    // An empty span may have a null data pointer, and memcpy must not get one even for zero bytes.
    if (data.empty()) {
        return;
    }
    const size_t at = out.size();
    // The resize may move the buffer, so out.data() is read only after it.
    out.resize(at + data.size());
    std::memcpy(out.data() + at, data.data(), data.size());
}

} // namespace

// ---- pictures -----------------------------------------------------------------

Picture gradientPicture(uint32_t width, uint32_t height, uint32_t seed) {
    // Four bytes a pixel, row after row. The size_t cast keeps width*height*4 from overflowing 32
    // bits.
    Picture p{width, height, Bytes(size_t(width) * height * 4)};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = p.at(x, y);
            // Red rises from 0 at the left edge to 255 at the right, shifted by seed*37 and
            // wrapped by the uint8_t cast. For example, width 160, x 159 and seed 1 give
            // 255+37=292, stored as 36. max(1, width-1) stops a division by zero when the width is
            // 1.
            px[0] = uint8_t((x * 255) / std::max(1u, width - 1) + seed * 37);
            px[1] = uint8_t((y * 255) / std::max(1u, height - 1) + seed * 91);
            // Blue swings between about 28 and 228 along the diagonals.
            px[2] = uint8_t(128 + 100 * std::sin((x + y + seed) * 0.1));
            px[3] = 255;
        }
    }
    return p;
}

Picture palettePicture(uint32_t width, uint32_t height, uint32_t colours) {
    Picture p{width, height, Bytes(size_t(width) * height * 4)};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The index steps every 3 columns and by 7 every 2 rows, wrapped at colours, which is
            // taken as 1 when it is 0. For example, x 7, y 3 and 12 colours give 2+7=9.
            const uint32_t c = ((x / 3) + (y / 2) * 7) % std::max(1u, colours);
            uint8_t* px = p.at(x, y);
            px[0] = uint8_t(c * 53);
            px[1] = uint8_t(255 - c * 29);
            px[2] = uint8_t(c * 97 + 11);
            px[3] = 255;
        }
    }
    return p;
}

Bytes alphaPlane(const Picture& picture) {
    Bytes alpha;
    alpha.reserve(picture.rgba.size() / 4);
    // Starts at the alpha byte of the first pixel and steps one pixel at a time.
    for (size_t i = 3; i < picture.rgba.size(); i += 4) {
        alpha.push_back(picture.rgba[i]);
    }
    return alpha;
}

void addTransparency(Picture& picture) {
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            uint8_t* px = picture.at(x, y);
            // The top-left block of a third of the width by a third of the height turns fully
            // transparent. For 60x40 that is x<20 and y<13.
            if (x < picture.width / 3 && y < picture.height / 3) {
                px[3] = 0;
            } else if (y >= picture.height / 2 && y < picture.height / 2 + picture.height / 4 + 1) {
                px[3] = uint8_t(64 + (x * 128) / std::max(1u, picture.width));
            }
        }
    }
}

// ---- image files --------------------------------------------------------------

Bytes encodeJpeg(const Picture& picture, int quality, bool progressive) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows buffer and sets size. They are read only after
    // jpeg_finish_compress, and the buffer is released with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = picture.width;
    info.image_height = picture.height;
    // JPEG gets three channels, so alpha is dropped.
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE limits the scaled quantisation values to the baseline 8-bit range.
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    Bytes row(size_t(picture.width) * 3);
    while (info.next_scanline < info.image_height) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            // Each pixel's RGB is copied on its own, because Picture rows hold four bytes a pixel
            // and the encoder wants three.
            std::memcpy(&row[x * 3], picture.at(x, info.next_scanline), 3);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

namespace {
// libpng calls this as its write function and gets back the Bytes that was registered with
// png_set_write_fn.
void pngAppend(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// The output is in memory, so there is nothing to flush.
void pngFlush(png_structp) {}
} // namespace

Bytes encodePng(const Picture& picture, bool withAlpha) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any later error. The structures are then freed and the error is
    // thrown as an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoding failed");
    }
    png_set_write_fn(png, &out, pngAppend, pngFlush);
    png_set_IHDR(png, info, picture.width, picture.height, 8,
                 withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Sized for four channels. In RGB mode only the first 3*width bytes are filled and written.
    Bytes row(size_t(picture.width) * 4);
    for (uint32_t y = 0; y < picture.height; ++y) {
        size_t at = 0;
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* px = picture.at(x, y);
            for (int c = 0; c < (withAlpha ? 4 : 3); ++c) {
                row[at++] = px[c];
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {
int gifWrite(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}
} // namespace

Bytes encodeGif(const Picture& picture) {
    // Index 0 is transparent; the picture's colours follow (at most 255 of them).
    std::map<uint32_t, int> indexOf;
    // 256 entries, all black at first. Index 0 stays black and serves as the transparent colour.
    std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
    Bytes raster(size_t(picture.width) * picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* px = picture.at(x, y);
            // Only alpha 0 maps to the transparent index. Any other alpha keeps the pixel's
            // colour, even when it is only partly transparent.
            if (px[3] == 0) {
                raster[size_t(y) * picture.width + x] = 0;
                continue;
            }
            // The RGB values are packed into 24 bits, so equal colours share one index.
            const uint32_t key = uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
            auto found = indexOf.find(key);
            if (found == indexOf.end()) {
                // 255 colours plus the transparent slot fill all 256 entries, so the 256th
                // distinct opaque colour throws.
                if (indexOf.size() >= 255) {
                    throw std::runtime_error("too many colours for a GIF");
                }
                // Indices are handed out from 1 in the order colours first appear.
                const int index = int(indexOf.size()) + 1;
                found = indexOf.emplace(key, index).first;
                colours[size_t(index)] = GifColorType{px[0], px[1], px[2]};
            }
            raster[size_t(y) * picture.width + x] = uint8_t(found->second);
        }
    }
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    // true selects GIF89a, which the graphics control extension that carries transparency needs.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, int(picture.width), int(picture.height), 8, 0, map);
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    // The extension is written before the image descriptor so that it applies to the image and
    // marks index 0 as transparent.
    control.TransparentColor = 0;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
    // One full-screen image, not interlaced, with no local colour map, so the global map set above
    // is used.
    EGifPutImageDesc(gif, 0, 0, int(picture.width), int(picture.height), false, nullptr);
    for (uint32_t y = 0; y < picture.height; ++y) {
        EGifPutLine(gif, &raster[size_t(y) * picture.width], int(picture.width));
    }
    // Closing writes the trailer through gifWrite. The colour map is freed only after that.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Skips the two SOI bytes and walks the marker segments. Each segment is a two-byte marker and a
// big-endian length that counts itself but not the marker. Both outputs start with their own SOI.
SplitJpeg splitJpeg(std::span<const uint8_t> jpeg) {
    SplitJpeg split;
    split.tables = {0xff, 0xd8};
    split.image = {0xff, 0xd8};
    size_t i = 2;
    // Stops when fewer than four bytes remain for a marker and length.
    while (i + 4 <= jpeg.size()) {
        const uint8_t marker = jpeg[i + 1];
        // For example, FF DB 00 43 gives a length of 67, so the segment takes 69 bytes.
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (marker == 0xda) { // the scan and everything after it
            split.image.insert(split.image.end(), jpeg.begin() + long(i), jpeg.end());
            break;
        }
        // Quantisation (0xdb) and Huffman (0xc4) segments go to tables. Every other segment before
        // the scan, such as the frame header, goes to image.
        Bytes& target = (marker == 0xdb || marker == 0xc4) ? split.tables : split.image;
        target.insert(target.end(), jpeg.begin() + long(i), jpeg.begin() + long(i + 2 + length));
        i += 2 + length;
    }
    // Only tables needs an EOI added. image already ends with whatever followed the scan,
    // including the file's own EOI.
    split.tables.push_back(0xff);
    split.tables.push_back(0xd9);
    return split;
}

// ---- compression ----------------------------------------------------------------

Bytes zlibCompress(std::span<const uint8_t> data, int level) {
    // compressBound gives the worst case. compress2 writes the real length back into size, and the
    // resize trims the rest.
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), level) != Z_OK) {
        throw std::runtime_error("zlib compression failed");
    }
    out.resize(size);
    return out;
}

// ---- tag bodies -------------------------------------------------------------------

Bytes defineBits(uint16_t id, std::span<const uint8_t> image) {
    Bytes body;
    put16(body, id);
    append(body, image);
    return body;
}

Bytes nameTag(const std::vector<NamedCharacter>& names) {
    Bytes body;
    // The count is written in 16 bits, so only its low 16 bits survive.
    put16(body, uint32_t(names.size()));
    for (const NamedCharacter& named : names) {
        put16(body, named.id);
        // The name bytes are copied as they are, and a NUL follows each one.
        body.insert(body.end(), named.name.begin(), named.name.end());
        body.push_back(0);
    }
    return body;
}

Bytes defineBinaryData(uint16_t id, std::span<const uint8_t> data) {
    Bytes body;
    put16(body, id);
    // The reserved word is always zero.
    put32(body, 0);
    append(body, data);
    return body;
}

// Same layout as defineBits. The caller's tag code alone tells the two apart.
Bytes defineBitsJpeg2(uint16_t id, std::span<const uint8_t> data) {
    return defineBits(id, data);
}

Bytes defineBitsJpeg3(uint16_t id, std::span<const uint8_t> data,
                      std::span<const uint8_t> alphaPlane) {
    Bytes body;
    put16(body, id);
    // The JPEG length tells a reader where the alpha data begins. The raw alpha plane is
    // zlib-compressed at level 6, and an empty plane adds nothing after the JPEG.
    put32(body, uint32_t(data.size()));
    append(body, data);
    if (!alphaPlane.empty()) {
        append(body, zlibCompress(alphaPlane));
    }
    return body;
}

Bytes defineBitsJpeg4(uint16_t id, std::span<const uint8_t> data,
                      std::span<const uint8_t> alphaPlane) {
    Bytes body;
    put16(body, id);
    put32(body, uint32_t(data.size()));
    put16(body, 0); // deblocking filter parameter
    append(body, data);
    if (!alphaPlane.empty()) {
        append(body, zlibCompress(alphaPlane));
    }
    return body;
}

Bytes losslessTag(uint16_t id, int format, uint16_t width, uint16_t height, int paletteEntries,
                  std::span<const uint8_t> uncompressed) {
    Bytes body;
    put16(body, id);
    body.push_back(uint8_t(format));
    put16(body, width);
    put16(body, height);
    if (format == 3) {
        // Only the palette format has this byte, and it holds the entry count minus one, so 12
        // colours give 11.
        body.push_back(uint8_t(paletteEntries - 1));
    }
    // Palette and pixel rows go into one zlib stream together.
    append(body, zlibCompress(uncompressed));
    return body;
}

namespace {

uint8_t premultiply(uint8_t c, uint8_t a) {
    // Rounds to the nearest value. For example, c 200 and a 128 give (25600+127)/255 = 100.
    return uint8_t((unsigned(c) * a + 127) / 255);
}

Bytes losslessBody(uint16_t id, int format, const Picture& picture, bool withAlpha) {
    const uint32_t w = picture.width;
    const uint32_t h = picture.height;
    Bytes data;
    int paletteEntries = 0;
    if (format == 3) {
        std::map<uint32_t, uint8_t> indexOf;
        Bytes palette;
        Bytes rows;
        // Palette rows are padded to a multiple of four bytes, so a width of 30 gives 32.
        const size_t stride = (w + 3) & ~size_t(3);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* px = picture.at(x, y);
                uint8_t entry[4] = {px[0], px[1], px[2], px[3]};
                if (withAlpha) {
                    for (int c = 0; c < 3; ++c) {
                        entry[c] = premultiply(entry[c], px[3]);
                    }
                }
                // Without alpha the low byte is fixed at 255. With alpha the key holds the
                // premultiplied colour, so every fully transparent pixel collapses to one entry
                // 0,0,0,0.
                const uint32_t key = uint32_t(entry[0]) << 24 | uint32_t(entry[1]) << 16 |
                                     uint32_t(entry[2]) << 8 | (withAlpha ? entry[3] : 255u);
                auto found = indexOf.find(key);
                if (found == indexOf.end()) {
                    // An index must fit in one byte.
                    if (indexOf.size() >= 256) {
                        throw std::runtime_error("too many colours for a palette");
                    }
                    // Indices and palette entries are added in the same order, so index i names
                    // entry i. Each entry is four bytes (RGBA) with alpha and three (RGB) without.
                    found = indexOf.emplace(key, uint8_t(indexOf.size())).first;
                    palette.insert(palette.end(), entry, entry + (withAlpha ? 4 : 3));
                }
                rows.push_back(found->second);
            }
            // Zero bytes pad each row up to the stride.
            rows.resize(rows.size() + (stride - w), 0);
        }
        paletteEntries = int(indexOf.size());
        append(data, palette);
        append(data, rows);
    } else if (format == 4) {
        // Two bytes a pixel, padded per row: a width of 81 gives 162 bytes, rounded up to 164.
        const size_t stride = (size_t(w) * 2 + 3) & ~size_t(3);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* px = picture.at(x, y);
                // The top five bits of each channel go to bits 10-14, 5-9 and 0-4, written high
                // byte first. For example, pure red gives 0x7C00, written as 7C 00.
                const unsigned v =
                    unsigned(px[0] >> 3) << 10 | unsigned(px[1] >> 3) << 5 | unsigned(px[2] >> 3);
                data.push_back(uint8_t(v >> 8));
                data.push_back(uint8_t(v));
            }
            data.resize(data.size() + (stride - size_t(w) * 2), 0);
        }
    } else {
        // Format 5 and any other format value use four bytes a pixel. Rows are then already a
        // multiple of four bytes.
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* px = picture.at(x, y);
                if (withAlpha) {
                    // Alpha comes first, then the three premultiplied colour samples.
                    data.insert(data.end(), {px[3], premultiply(px[0], px[3]),
                                             premultiply(px[1], px[3]), premultiply(px[2], px[3])});
                } else {
                    data.insert(data.end(), {0xff, px[0], px[1], px[2]});
                }
            }
        }
    }
    // Width and height are cut to 16 bits here.
    return losslessTag(id, format, uint16_t(w), uint16_t(h), paletteEntries, data);
}

} // namespace

Bytes defineBitsLossless(uint16_t id, int format, const Picture& picture) {
    return losslessBody(id, format, picture, false);
}

Bytes defineBitsLossless2(uint16_t id, int format, const Picture& picture) {
    return losslessBody(id, format, picture, true);
}

// ---- files ---------------------------------------------------------------------

Bytes SwfBuilder::frameHeader() {
    // An empty rectangle (one byte: five zero bits), frame rate 24.0, one frame.
    return {0x00, 0x00, 0x18, 0x01, 0x00};
}

// A body shorter than 63 bytes gets one 16-bit word: the code in the top 10 bits and the length in
// the low 6. For example, code 20 with 10 bytes gives 0x050A. Otherwise the low bits are 0x3f and
// a 32-bit length follows. longHeader forces this long form. Codes above 1023 lose their high
// bits.
SwfBuilder& SwfBuilder::tag(uint16_t code, std::span<const uint8_t> body, bool longHeader) {
    if (body.size() < 0x3f && !longHeader) {
        put16(body_, uint32_t(code) << 6 | uint32_t(body.size()));
    } else {
        put16(body_, uint32_t(code) << 6 | 0x3f);
        put32(body_, uint32_t(body.size()));
    }
    append(body_, body);
    return *this;
}

// The End tag is code 0 with an empty body.
SwfBuilder& SwfBuilder::end() {
    put16(body_, 0);
    return *this;
}

namespace {

// Makes a raw LZMA1 stream with preset 6 and no container header. The five property bytes are
// returned on their own, because build writes them in front of the packed data.
Bytes lzmaCompress(std::span<const uint8_t> data, Bytes& properties) {
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 6);
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) {
        throw std::runtime_error("LZMA encoder failed");
    }
    properties.resize(5);
    lzma_properties_encode(&filters[0], properties.data());
    // The whole stream must fit in this buffer in one LZMA_FINISH call. If it does not, the call
    // does not return LZMA_STREAM_END and an exception is thrown.
    Bytes out(data.size() + data.size() / 2 + 1024);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    const lzma_ret rc = lzma_code(&stream, LZMA_FINISH);
    if (rc != LZMA_STREAM_END) {
        lzma_end(&stream);
        throw std::runtime_error("LZMA compression failed");
    }
    // total_out is the real packed size.
    out.resize(stream.total_out);
    lzma_end(&stream);
    return out;
}

} // namespace

// By default the length is the uncompressed file size, that is the 8 header bytes plus body_,
// whatever the compression. A declaredLength of 0 or more is written unchanged.
Bytes SwfBuilder::build(Compression compression, uint8_t version, int64_t declaredLength) const {
    const uint32_t length =
        declaredLength >= 0 ? uint32_t(declaredLength) : uint32_t(8 + body_.size());
    const uint8_t first = compression == Compression::None   ? 'F'
                          : compression == Compression::Zlib ? 'C'
                                                             : 'Z';
    Bytes out{first, 'W', 'S', version};
    put32(out, length);
    if (compression == Compression::None) {
        append(out, body_);
    } else if (compression == Compression::Zlib) {
        // Zlib files are always packed at level 1 here.
        append(out, zlibCompress(body_, 1));
    } else {
        Bytes properties;
        const Bytes packed = lzmaCompress(body_, properties);
        // After the eight-byte header an LZMA file has the packed size, then the five property
        // bytes, then the data.
        put32(out, uint32_t(packed.size()));
        append(out, properties);
        append(out, packed);
    }
    return out;
}

void writeFile(const std::string& path, std::span<const uint8_t> data) {
    // trunc replaces any existing file. A failed open leaves the stream bad, so the check after
    // write catches both open and write failures.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace swfwriter
