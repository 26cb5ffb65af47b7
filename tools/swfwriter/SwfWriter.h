#pragma once

// Builds SWF files for tests, samples and benchmarks: any tag, any of the three
// compressions, and the bitmap tags from pictures we compute ourselves.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace swfwriter {

using Bytes = std::vector<uint8_t>;

// A picture with straight (not premultiplied) RGBA samples.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes rgba;
    uint8_t* at(uint32_t x, uint32_t y) { return &rgba[(size_t(y) * width + x) * 4]; }
    const uint8_t* at(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// A smooth colourful pattern that varies with `seed`; opaque.
Picture gradientPicture(uint32_t width, uint32_t height, uint32_t seed);
// A picture of at most `colours` distinct opaque colours (for palettes).
Picture palettePicture(uint32_t width, uint32_t height, uint32_t colours);
// The alpha samples of a picture, one byte a pixel.
Bytes alphaPlane(const Picture& picture);
// Punches an alpha pattern into a picture: a transparent corner, a translucent band.
void addTransparency(Picture& picture);

// ---- image files -------------------------------------------------------------
// Baseline unless asked, RGB.
Bytes encodeJpeg(const Picture& picture, int quality = 90, bool progressive = false);
Bytes encodePng(const Picture& picture, bool withAlpha);
Bytes encodeGif(const Picture& picture); // palette of the picture's colours, alpha 0 kept

// Splits a complete JPEG file into the part a JPEGTables tag holds (SOI,
// quantisation and Huffman tables, EOI) and the part a DefineBits tag holds
// (SOI, frame, scan, EOI).
struct SplitJpeg {
    Bytes tables;
    Bytes image;
};
SplitJpeg splitJpeg(std::span<const uint8_t> jpeg);

// ---- compression -------------------------------------------------------------
Bytes zlibCompress(std::span<const uint8_t> data, int level = 6);

// ---- tag bodies -------------------------------------------------------------
Bytes defineBits(uint16_t id, std::span<const uint8_t> image);     // tag 6
Bytes defineBitsJpeg2(uint16_t id, std::span<const uint8_t> data); // tag 21
Bytes defineBitsJpeg3(uint16_t id, std::span<const uint8_t> data,  // tag 35
                      std::span<const uint8_t> alphaPlane);        // raw; compressed here
Bytes defineBitsJpeg4(uint16_t id, std::span<const uint8_t> data,  // tag 90
                      std::span<const uint8_t> alphaPlane);
// DefineBitsLossless (tag 20) in format 3 (palette), 4 (15-bit) or 5 (24-bit).
Bytes defineBitsLossless(uint16_t id, int format, const Picture& picture);
// DefineBitsLossless2 (tag 36) in format 3 or 5, with premultiplied samples.
Bytes defineBitsLossless2(uint16_t id, int format, const Picture& picture);
// The same from prepared parts, for damaged cases.
Bytes losslessTag(uint16_t id, int format, uint16_t width, uint16_t height, int paletteEntries,
                  std::span<const uint8_t> uncompressed);

// Names linked to characters: ExportAssets (tag 56) and SymbolClass (tag 76)
// bodies, a count and then (id, NUL-terminated name) entries.
struct NamedCharacter {
    uint16_t id = 0;
    std::string name;
};
Bytes nameTag(const std::vector<NamedCharacter>& names);
// DefineBinaryData (tag 87): an id, a reserved word and the data.
Bytes defineBinaryData(uint16_t id, std::span<const uint8_t> data);

// ---- files -------------------------------------------------------------------
enum class Compression { None, Zlib, Lzma };

class SwfBuilder {
public:
    SwfBuilder& tag(uint16_t code, std::span<const uint8_t> body, bool longHeader = false);
    SwfBuilder& end(); // the End tag
    // The whole file. `declaredLength` overrides the header's length field.
    Bytes build(Compression compression, uint8_t version = 10, int64_t declaredLength = -1) const;
    // Where the next tag starts in the uncompressed file.
    size_t size() const { return 8 + body_.size(); }

private:
    Bytes body_ = frameHeader();
    static Bytes frameHeader();
};

void writeFile(const std::string& path, std::span<const uint8_t> data);

} // namespace swfwriter
