/*
 * Writes every picture of a file through a PictureWriter, gathers what failed, and builds the
 * output file names. extractAll reads the catalogue while a PictureMaker makes pictures, and
 * WritingSink hands each finished picture to the writer, keeping failures under a mutex. The
 * result lists unreadable bitmaps, then file damage, refused or damaged nested movies, and
 * failures from making or writing, in that order. pictureName forms BASE_ID names, adding _binID
 * parts for the DefineBinaryData tags a picture sits in. Its three-argument form adds a linked
 * name, cut by safeNamePart so the whole name stays within 255 bytes.
 */
#include "ExtractAll.h"

#include "AtomicFile.h"
#include "Catalog.h"
#include "Json.h"
#include "PictureMaker.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace swf {

namespace {

// Hands each picture to the writer and keeps what failed.
class WritingSink final : public PictureSink {
public:
    explicit WritingSink(const PictureWriter& write) : write_(write) {}

    void made(const ImageInfo& image, const Picture& picture) override {
        // A picture with damage is still written, then also recorded as a failure.
        write_(image, picture.bytes()); // a failure comes back through failed()
        if (!picture.damage().empty()) {
            failed(image, picture.damage());
        }
    }
    void failed(const ImageInfo& image, const std::string& why) override {
        // Reached from several threads; failures is read only after readCatalogAndMake has
        // returned.
        std::lock_guard lock(mutex_);
        failures.push_back("image " + std::to_string(image.id) + ": " + why);
    }

    std::vector<std::string> failures;

private:
    const PictureWriter& write_;
    std::mutex mutex_;
};

} // namespace

// For example, "dir/movie.v2.swf" gives "movie.v2", and a name with no dot is kept whole. A name
// that is only an extension, such as ".swf", gives an empty string.
std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Each extension is four bytes, which the three-argument form relies on. Examples with base "m":
// bitmap 5 as JPEG gives "m_5.jpg"; bitmap 2 inside movies 3 then 7 gives "m_bin3_bin7_2.png"; a
// GIF file in tag 9 of the file gives "m_bin9.gif".
std::string pictureName(const std::string& base, const ImageInfo& image) {
    const char* const extension = image.kind == ImageKind::Jpeg  ? ".jpg"
                                  : image.kind == ImageKind::Gif ? ".gif"
                                                                 : ".png";
    if (image.container.empty() && image.tag != kDefineBinaryData) {
        return base + "_" + std::to_string(image.id) + extension;
    }
    std::string name = base;
    for (const uint16_t id : image.container) {
        name += "_bin" + std::to_string(id);
    }
    name += image.tag == kDefineBinaryData ? "_bin" : "_";
    return name + std::to_string(image.id) + extension;
}

std::string safeNamePart(const std::string& name, size_t room) {
    constexpr size_t kLongestNamePart = 100;
    room = std::min(room, kLongestNamePart);
    std::string safe;
    std::string_view rest(name);
    // Each replacement is one byte, so safe grows by exactly the length counted.
    while (!rest.empty()) {
        // A character's bytes stay together; a byte that starts none counts alone.
        size_t length = 1;
        // Tries one to four bytes until they form a valid character. A byte that starts none
        // counts alone and, at or above 0x80, is kept as it is.
        while (!isValidUtf8(rest.substr(0, length)) && length < 4 && length < rest.size()) {
            ++length;
        }
        if (!isValidUtf8(rest.substr(0, length))) {
            length = 1;
        }
        // Stops rather than split a character. With room 3, "a/é" gives "a_": the two bytes of é
        // would make four.
        if (safe.size() + length > room) {
            break;
        }
        for (size_t i = 0; i < length; ++i) {
            const auto c = uint8_t(rest[i]);
            // A dot is replaced only at the start, so ".x" gives "_x" while "a.x" stays.
            const bool replaced = c == '/' || c < 0x20 || c == 0x7f || (safe.empty() && c == '.');
            safe += replaced ? '_' : char(c);
        }
        rest.remove_prefix(length);
    }
    return safe;
}

std::string pictureName(const std::string& base, const ImageInfo& image,
                        const std::vector<std::string>& names) {
    constexpr size_t kLongestFileName = 255;
    const std::string plain = pictureName(base, image);
    // "m_5.png" splits into the prefix "m_5_" and the extension ".png"; the name goes between
    // them.
    const std::string prefix = plain.substr(0, plain.size() - 4) + "_";
    const std::string extension = plain.substr(plain.size() - 4);
    const size_t used = prefix.size() + extension.size();
    if (used >= kLongestFileName) {
        return plain;
    }
    // Names are tried in order; one that comes out empty, such as a lone dot cut to nothing, gives
    // way to the next.
    for (const std::string& name : names) {
        const std::string part = safeNamePart(name, kLongestFileName - used);
        if (!part.empty()) {
            return prefix + part + extension;
        }
    }
    return plain;
}

ExtractAllResult extractAll(const std::string& path, const std::string& folder, int workers,
                            const ToolContext& context) {
    const std::string base = baseNameOf(path);
    return extractAll(
        path,
        [&](const ImageInfo& image, std::span<const uint8_t> picture) {
            writeFileAtomically(folder + "/" + pictureName(base, image), picture);
        },
        workers, false, context);
}

ExtractAllResult extractAll(const std::string& path, const PictureWriter& write, int workers,
                            bool nested, const ToolContext& context) {
    // Throws SwfError here when the file cannot be read at all. Unreadable bitmaps are not
    // warnings here, since they are reported as failures below.
    SwfFile file(path, context.limits());
    WritingSink writer(write);
    const Catalog catalog = readCatalogAndMake(file, writer, workers, false, nested, context);
    ExtractAllResult result;
    for (const UnreadableBitmap& bitmap : catalog.unreadable) {
        result.failures.push_back("image " + std::to_string(bitmap.id) + ": " + bitmap.why);
    }
    if (!catalog.damage.empty()) {
        result.failures.push_back(catalog.damage);
    }
    result.failures.insert(result.failures.end(), catalog.nestedFailures.begin(),
                           catalog.nestedFailures.end());
    result.failures.insert(result.failures.end(), writer.failures.begin(), writer.failures.end());
    result.warnings = catalog.warnings;
    result.names = catalog.names;
    return result;
}

} // namespace swf
