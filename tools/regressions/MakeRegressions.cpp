// Writes the hostile files kept in tests/data/fuzz-regressions/, which the
// test run replays through the sanitizer build of swfextract. Each is a small
// form of a fault once found; run it again only to add to them:
//   make_regressions tests/data/fuzz-regressions
#include "SwfWriter.h"

#include <cstdio>
#include <string>
#include <zlib.h>

using namespace swfwriter;

namespace {

Bytes file(uint16_t code, const Bytes& body, bool longHeader = false) {
    return SwfBuilder().tag(code, body, longHeader).end().build(Compression::Zlib);
}

void putBe(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(value >> shift));
    }
}

void pngChunk(Bytes& png, const char* type, const Bytes& data) {
    putBe(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBe(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

// A PNG whose header declares 65535 x 65535 pixels, with a 21-byte IDAT.
Bytes oversizePng() {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    putBe(header, 65535);
    putBe(header, 65535);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    pngChunk(png, "IHDR", header);
    pngChunk(png, "IDAT", zlibCompress(Bytes(64, 0), 9));
    pngChunk(png, "IEND", {});
    return png;
}

// Where the first image descriptor of a GIF file starts.
size_t firstFrame(const Bytes& gif) {
    size_t at = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0);
    while (gif[at] == 0x21) { // extensions: introducer, label, sub-blocks
        at += 2;
        while (gif[at] != 0) {
            at += gif[at] + 1;
        }
        ++at;
    }
    return at;
}

// A GIF whose logical screen is 1 x 1 but which holds `frames` frames of
// width x height.
Bytes gifFramesBeyondScreen(uint32_t width, uint32_t height, int frames) {
    const Bytes one = encodeGif(palettePicture(width, height, 2));
    const size_t frame = firstFrame(one);
    Bytes gif(one.begin(), one.begin() + long(frame));
    gif[6] = 1, gif[7] = 0, gif[8] = 1, gif[9] = 0;
    for (int i = 0; i < frames; ++i) {
        gif.insert(gif.end(), one.begin() + long(frame), one.end() - 1);
    }
    gif.push_back(0x3b);
    return gif;
}

Bytes movie(uint16_t id, Compression compression, const Bytes& inner = {}, uint16_t binId = 0) {
    SwfBuilder b;
    b.tag(20, defineBitsLossless(id, 5, gradientPicture(4, 3, id)));
    if (!inner.empty()) {
        b.tag(87, defineBinaryData(binId, inner), true);
    }
    return b.end().build(compression);
}

// A lossless picture whose zlib stream is changed `from` bytes before its end.
Bytes losslessDamagedAt(size_t from) {
    Bytes body = defineBitsLossless(1, 5, gradientPicture(16, 16, 3));
    body[body.size() - from] ^= 0x01;
    return file(20, body);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_regressions FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const auto put = [&](const char* name, const Bytes& swf) {
        writeFile(folder + "/" + name, swf);
    };
    // Lossless data whose stream fails its checksum, or is damaged past the pixels.
    put("lossless-checksum-flipped.swf", losslessDamagedAt(1));
    put("lossless-damaged-past-pixels.swf", losslessDamagedAt(5));
    // Embedded PNG data declaring far more pixels than it holds.
    put("png-header-oversize.swf", file(21, defineBitsJpeg2(1, oversizePng())));
    // Damaged PNG, JPEG and GIF files carried whole in binary data.
    Bytes badPng = encodePng(gradientPicture(8, 8, 1), false);
    badPng[badPng.size() - 1] ^= 0xff;
    Bytes cutJpeg = encodeJpeg(gradientPicture(8, 8, 2));
    cutJpeg.resize(cutJpeg.size() / 2);
    Bytes cutGif = encodeGif(palettePicture(8, 8, 4));
    cutGif.resize(cutGif.size() - 6);
    put("binary-data-damaged-pictures.swf", SwfBuilder()
                                                .tag(87, defineBinaryData(1, badPng))
                                                .tag(87, defineBinaryData(2, cutJpeg))
                                                .tag(87, defineBinaryData(3, cutGif))
                                                .end()
                                                .build(Compression::Zlib));
    // GIF frames far larger than the screen the GIF declares.
    put("gif-frames-beyond-screen.swf",
        file(21, defineBitsJpeg2(1, gifFramesBeyondScreen(1000, 1000, 3))));
    // A 1 x 1 JPEG whose alpha plane inflates to 16 MiB.
    put("alpha-plane-too-long.swf",
        file(35, defineBitsJpeg3(1, encodeJpeg(gradientPicture(1, 1, 1)), Bytes(16 << 20, 0xff))));
    // A large JPEG with an alpha plane, from a small file.
    put("jpeg-alpha-large.swf",
        file(35, defineBitsJpeg3(1, encodeJpeg(gradientPicture(2048, 1024, 4), 10),
                                 Bytes(size_t(2048) * 1024, 0x80))));
    // A movie inside declaring 3 GiB; movies five deep.
    const Bytes bomb = SwfBuilder()
                           .tag(20, defineBitsLossless(2, 5, gradientPicture(4, 3, 2)))
                           .end()
                           .build(Compression::Zlib, 10, int64_t(3) << 30);
    put("nested-bomb.swf", movie(1, Compression::Zlib, bomb, 9));
    Bytes deep = movie(5, Compression::Zlib);
    for (uint16_t level = 4; level >= 1; --level) {
        deep = movie(level, level % 2 ? Compression::Lzma : Compression::Zlib, deep,
                     uint16_t(level * 10));
    }
    put("nested-five-deep.swf", movie(0, Compression::Zlib, deep, 7));
    return 0;
}
