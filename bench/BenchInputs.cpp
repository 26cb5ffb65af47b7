/*
 * Builds SWF files for the benchmarks and reuses them: when the target file already exists, it is
 * returned untouched, so a changed generator only takes effect after the old file is deleted.
 * generateSwf fills a file with noisy pictures in a repeating cycle of ten image tag kinds, sized
 * towards a wanted number of megabytes. generateLimitSwf writes eight 32-bit lossless pictures of
 * the largest pixel count, all sharing one deflated pixel stream. Both hand their tags to
 * SwfBuilder and write the result with zlib or LZMA compression.
 */
#include "BenchInputs.h"

#include "SwfWriter.h"

#include <cmath>
#include <filesystem>
#include <random>
#include <zlib.h>

namespace bench {

using namespace swfwriter;

namespace {

// Each colour sample is halved and gets 7 random bits added, so it stays at most 127 + 127 = 254;
// the alpha byte (every index with i % 4 == 3) is kept, and the same seed always gives the same
// picture.
Picture noisePicture(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    Picture p = gradientPicture(width, height, seed);
    for (size_t i = 0; i < p.rgba.size(); ++i) {
        if (i % 4 != 3) {
            p.rgba[i] = uint8_t(p.rgba[i] / 2 + (random() & 0x7f));
        }
    }
    return p;
}

} // namespace

GeneratedSwf generateSwf(const std::string& folder, const std::string& name, bool lzma,
                         int megabytes, int images) {
    std::filesystem::create_directories(folder);
    GeneratedSwf result{folder + "/" + name, images};
    if (std::filesystem::exists(result.path)) {
        return result;
    }
    // Picture data that does not repeat (a repeat would compress away), sized so
    // that the images together make about the wanted file size.
    const size_t perImage = size_t(megabytes) * 1000 * 1000 / size_t(images);
    uint32_t side = 256;
    const size_t probe = encodeJpeg(noisePicture(side, side, 1), 92).size();
    // The side is scaled by the square root because the pixel count grows with its square; a
    // 100,000-byte probe against a 1,000,000-byte target gives 256 × √10 ≈ 809.
    side = uint32_t(side * std::sqrt(double(perImage) / double(probe)));
    Picture glass = noisePicture(side / 2, side / 2, 9);
    addTransparency(glass);
    const Bytes alpha = alphaPlane(glass);
    const Bytes glassJpeg = encodeJpeg(glass, 92);
    // The lossless bodies are built once with id 0 and then patched per image: their first two
    // bytes hold the little-endian id, so id 300 (0x012c) becomes 0x2c, 0x01.
    const Bytes lossless = defineBitsLossless(0, 5, noisePicture(side / 2, side / 2, 11));
    const Bytes lossless2 = defineBitsLossless2(0, 5, glass);
    const std::vector<Bytes> jpegs = {encodeJpeg(noisePicture(side, side, 1), 92)};
    const SplitJpeg split = splitJpeg(jpegs[0]);

    SwfBuilder builder;
    // The JPEG tables go out once, before any image, because the case-0 tags below carry only the
    // image part of the split JPEG.
    builder.tag(8, split.tables);
    for (int i = 0; i < images; ++i) {
        const auto id = uint16_t(i + 1);
        builder.tag(9, Bytes{0xff, 0xff, 0xff}); // something between the images
        // Cases 0 to 3 each take one image in ten, and the default case takes the other six, each
        // a fresh JPEG seeded with its own id so that no two compress alike.
        switch (i % 10) {
        case 0:
            builder.tag(6, defineBits(id, split.image));
            break;
        case 1: {
            Bytes body = lossless;
            body[0] = uint8_t(id);
            body[1] = uint8_t(id >> 8);
            builder.tag(20, body);
            break;
        }
        case 2: {
            Bytes body = lossless2;
            body[0] = uint8_t(id);
            body[1] = uint8_t(id >> 8);
            builder.tag(36, body);
            break;
        }
        case 3:
            builder.tag(35, defineBitsJpeg3(id, glassJpeg, alpha));
            break;
        default:
            builder.tag(21, defineBitsJpeg2(id, encodeJpeg(noisePicture(side, side, id), 92)));
        }
    }
    builder.end();
    writeFile(result.path, builder.build(lzma ? Compression::Lzma : Compression::Zlib));
    return result;
}

GeneratedSwf generateLimitSwf(const std::string& folder) {
    std::filesystem::create_directories(folder);
    GeneratedSwf result{folder + "/limit-8-rgba.swf", 8};
    if (std::filesystem::exists(result.path)) {
        return result;
    }
    // 16384 x 8192 = 2^27 pixels, the most a picture may have, in the 32-bit
    // lossless format with alpha (the most samples a pixel): 512 MiB of zero
    // samples, deflated in pieces.
    constexpr uint16_t kWidth = 16384;
    constexpr uint16_t kHeight = 8192;
    // The head is two id bytes (patched per picture), format 5, and then width and height
    // little-endian; 16384 is 0x4000, so the bytes are 0x00, 0x40.
    Bytes tagHead = {0,
                     0,
                     5,
                     uint8_t(kWidth & 0xff),
                     uint8_t(kWidth >> 8),
                     uint8_t(kHeight & 0xff),
                     uint8_t(kHeight >> 8)};
    Bytes pixels;
    z_stream stream{};
    deflateInit(&stream, 9);
    // One MiB of zeros is handed to deflate again and again rather than allocating the whole 512
    // MiB.
    std::vector<uint8_t> zeros(1 << 20, 0);
    std::vector<uint8_t> out(1 << 20);
    // The loop feeds 16384 × 8192 × 4 = 536,870,912 bytes, refilling the input only once deflate
    // has taken the previous piece, and switches to Z_FINISH once the last piece is handed over.
    for (size_t left = size_t(kWidth) * kHeight * 4; left > 0 || stream.avail_in > 0;) {
        if (stream.avail_in == 0 && left > 0) {
            const size_t take = std::min(left, zeros.size());
            stream.next_in = zeros.data();
            stream.avail_in = uInt(take);
            left -= take;
        }
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        pixels.insert(pixels.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        if (left == 0 && stream.avail_in == 0) {
            // Z_FINISH is repeated while it returns Z_OK, which drains compressed output that did
            // not fit into one buffer until the stream ends.
            for (int rc = Z_OK; rc == Z_OK;) {
                stream.next_out = out.data();
                stream.avail_out = uInt(out.size());
                rc = deflate(&stream, Z_FINISH);
                pixels.insert(pixels.end(), out.data(),
                              out.data() + (out.size() - stream.avail_out));
            }
        }
    }
    deflateEnd(&stream);
    SwfBuilder b;
    // Every picture copies the same compressed pixels; only the id in its first two bytes differs,
    // from 1 to 8.
    for (uint16_t id = 1; id <= 8; ++id) {
        Bytes body = tagHead;
        body[0] = uint8_t(id);
        body.insert(body.end(), pixels.begin(), pixels.end());
        b.tag(36, body, true);
    }
    writeFile(result.path, b.end().build(Compression::Lzma));
    return result;
}

} // namespace bench
