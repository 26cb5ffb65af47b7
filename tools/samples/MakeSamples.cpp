// Makes the sample SWF files shipped in the program's Samples folder: every
// kind of embedded picture, computed here, in all three compressions.
// Usage: make_samples FOLDER
#include "SwfWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace swfwriter;

namespace {

// A little landscape: sky, sun, hills and a lake.
Picture landscape(uint32_t width, uint32_t height, double hour) {
    Picture p{width, height, Bytes(size_t(width) * height * 4)};
    const double sunX = width * (0.2 + 0.6 * hour), sunY = height * 0.3;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = p.at(x, y);
            const double t = double(y) / height;
            double r = 90 + 140 * t, g = 150 + 60 * t, b = 235 - 40 * t; // sky
            const double sun = std::hypot(x - sunX, y - sunY);
            if (sun < height * 0.09) {
                r = 255, g = 214, b = 90;
            }
            const double hill = height * (0.62 + 0.08 * std::sin(x * 0.045 + hour * 3));
            if (y > hill) {
                r = 60 + 30 * std::sin(x * 0.3), g = 130 + 40 * t, b = 70;
            }
            if (y > height * 0.82) {
                r = 40, g = 110 + 40 * std::sin(x * 0.2 + y * 0.5), b = 190; // lake
            }
            px[0] = uint8_t(std::clamp(r, 0.0, 255.0));
            px[1] = uint8_t(std::clamp(g, 0.0, 255.0));
            px[2] = uint8_t(std::clamp(b, 0.0, 255.0));
            px[3] = 255;
        }
    }
    return p;
}

// A round badge on a transparent background, with a soft edge.
Picture badge(uint32_t side) {
    Picture p = landscape(side, side, 0.5);
    const double c = side / 2.0;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            const double a = std::clamp((c - 2 - d) * 64.0, 0.0, 255.0);
            uint8_t* px = p.at(x, y);
            px[3] = uint8_t(a);
            if (px[3] == 0) {
                px[0] = px[1] = px[2] = 0;
            }
        }
    }
    return p;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    try {
        // Photographs: JPEG with shared tables, plain JPEG, JPEG with transparency.
        const Picture morning = landscape(160, 100, 0.1);
        const Picture noon = landscape(160, 100, 0.5);
        const Picture round = badge(96);
        const SplitJpeg split = splitJpeg(encodeJpeg(morning, 88));
        SwfBuilder photos;
        photos.tag(8, split.tables)
            .tag(6, defineBits(1, split.image))
            .tag(21, defineBitsJpeg2(2, encodeJpeg(noon, 88)))
            .tag(35, defineBitsJpeg3(3, encodeJpeg(round, 90), alphaPlane(round)))
            .end();
        writeFile(folder + "/photos.swf", photos.build(Compression::Zlib, 8));

        // Drawings: every lossless format, with and without transparency.
        SwfBuilder drawings;
        drawings.tag(20, defineBitsLossless(1, 3, palettePicture(64, 40, 12)))
            .tag(20, defineBitsLossless(2, 4, landscape(80, 50, 0.8)))
            .tag(20, defineBitsLossless(3, 5, landscape(80, 50, 0.3)))
            .tag(36, defineBitsLossless2(4, 5, round))
            .tag(36, defineBitsLossless2(5, 3, palettePicture(48, 48, 20)))
            .end();
        writeFile(folder + "/drawings.swf", drawings.build(Compression::None, 6));

        // Pictures stored as files: PNG, GIF, and JPEG with transparency, LZMA-packed.
        Picture gifPicture = palettePicture(60, 40, 16);
        addTransparency(gifPicture);
        for (size_t i = 0; i < gifPicture.rgba.size(); i += 4) {
            if (gifPicture.rgba[i + 3] != 0) {
                gifPicture.rgba[i + 3] = 255; // GIF knows only on or off
            }
        }
        SwfBuilder files;
        files.tag(21, defineBitsJpeg2(1, encodePng(round, true)))
            .tag(21, defineBitsJpeg2(2, encodeGif(gifPicture)))
            .tag(90, defineBitsJpeg4(3, encodeJpeg(round, 90), alphaPlane(round)))
            .end();
        writeFile(folder + "/stored-files.swf", files.build(Compression::Lzma, 13));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_samples: %s\n", error.what());
        return 1;
    }
    return 0;
}
