/*
 * Builds the two listings of a file's images: a plain-text one made of CR LF lines from the
 * SWFEXTRACT_LISTING_* pieces, and a JSON one. The text listing gives a name line, when the path
 * cannot be taken for listing content, then one line per kind, JPEG before PNG, each gathering
 * that kind's ids in catalog order. The JSON listing writes the path, then every image with its
 * fields, bytes and linked names, then, when asked for, the nested files to any depth, then
 * warnings and damage. appendImageFields is shared, so an image's fields read the same wherever
 * they appear.
 */
#include "Listing.h"

#include "Json.h"
#include "ListingFormat.h"

namespace swf {

namespace {

// The kind markers; a path holding any of them gets no name line, so a marker only ever appears on
// a kind line.
const char* const kMarkers[] = {SWFEXTRACT_LISTING_JPEG_MANY, SWFEXTRACT_LISTING_JPEG_ONE,
                                SWFEXTRACT_LISTING_PNG_MANY, SWFEXTRACT_LISTING_PNG_ONE};

// A name line is left out when the name could be mistaken for listing content.
bool safeForNameLine(const std::string& path) {
    // A CR or LF would split the name line into several lines, so such a path gets no name line at
    // all.
    if (path.find_first_of("\r\n") != std::string::npos) {
        return false;
    }
    for (const char* marker : kMarkers) {
        if (path.find(marker) != std::string::npos) {
            return false;
        }
    }
    return true;
}

std::string kindLine(const Catalog& catalog, ImageKind kind) {
    std::string ids;
    size_t count = 0;
    for (const ImageInfo& image : catalog.images) {
        if (image.kind != kind) {
            continue;
        }
        // A separator goes before every id but the first: ids 1, 4 and 7 give "1", then separator
        // and "4", then separator and "7".
        if (count++ > 0) {
            ids += SWFEXTRACT_LISTING_ID_SEPARATOR;
        }
        ids += std::to_string(image.id);
    }
    // A kind with no images gives an empty string, so formatListing adds no line for it.
    if (count == 0) {
        return {};
    }
    const bool jpeg = kind == ImageKind::Jpeg;
    // The singular marker is used for exactly one image: one PNG takes the _ONE marker, three
    // JPEGs take the _MANY one.
    const bool one = count == 1;
    // The line is the option, the count, a space, the marker, a space, the ids and the line end,
    // as in the header's example.
    std::string line = jpeg ? SWFEXTRACT_LISTING_JPEG_OPTION : SWFEXTRACT_LISTING_PNG_OPTION;
    line += std::to_string(count);
    line += ' ';
    if (jpeg) {
        line += one ? SWFEXTRACT_LISTING_JPEG_ONE : SWFEXTRACT_LISTING_JPEG_MANY;
    } else {
        line += one ? SWFEXTRACT_LISTING_PNG_ONE : SWFEXTRACT_LISTING_PNG_MANY;
    }
    line += ' ';
    line += ids;
    line += SWFEXTRACT_LISTING_LINE_END;
    return line;
}

} // namespace

std::string formatListing(const std::string& path, const Catalog& catalog) {
    std::string out;
    if (safeForNameLine(path)) {
        // NAME_END and LINE_END stand side by side with no operator, so both must expand to string
        // literals.
        out += SWFEXTRACT_LISTING_NAME_BEGIN + path +
               SWFEXTRACT_LISTING_NAME_END SWFEXTRACT_LISTING_LINE_END;
    }
    // JPEG before PNG; an empty catalog gives at most the name line.
    out += kindLine(catalog, ImageKind::Jpeg);
    out += kindLine(catalog, ImageKind::Png);
    return out;
}

void appendImageFields(std::string& out, const ImageInfo& image) {
    // Members only, without braces: each caller opens the object and adds "bytes" after these.
    out += "\"id\": " + std::to_string(image.id) + ", \"kind\": \"" + kindName(image.kind) +
           "\", \"tag\": " + std::to_string(image.tag) +
           ", \"width\": " + std::to_string(image.width) +
           ", \"height\": " + std::to_string(image.height) +
           ", \"alpha\": " + (image.alpha ? "true" : "false");
}

namespace {

void appendNested(std::string& out, const std::vector<NestedEntry>& entries);

// A nested movie's images, with their bytes but without names.
void appendImages(std::string& out, const std::vector<ImageInfo>& images) {
    out += '[';
    for (size_t i = 0; i < images.size(); ++i) {
        out += i == 0 ? "{" : ", {";
        appendImageFields(out, images[i]);
        out += ", \"bytes\": " + std::to_string(images[i].bytes) + "}";
    }
    out += ']';
}

void appendNested(std::string& out, const std::vector<NestedEntry>& entries) {
    out += '[';
    for (size_t i = 0; i < entries.size(); ++i) {
        const NestedEntry& entry = entries[i];
        out += i == 0 ? "{" : ", {";
        // A movie's kind is "swf" whatever its kind field holds; other entries use kindName.
        out += "\"id\": " + std::to_string(entry.id) + ", \"kind\": \"" +
               (entry.movie ? "swf" : kindName(entry.kind)) +
               "\", \"bytes\": " + std::to_string(entry.bytes);
        // Only movies carry images, nested and refused; appendNested calls itself for the movie's
        // own nested files.
        if (entry.movie) {
            out += ", \"images\": ";
            appendImages(out, entry.images);
            out += ", \"nested\": ";
            appendNested(out, entry.nested);
            out += ", \"refused\": ";
            // No refusal gives null; otherwise the reason as a JSON string.
            if (entry.refused.empty()) {
                out += "null";
            } else {
                appendJsonString(out, entry.refused);
            }
        }
        out += '}';
    }
    out += ']';
}

} // namespace

std::string formatJsonListing(const std::string& path, const Catalog& catalog, bool nested) {
    // appendJsonPath adds "file_hex" when the path is not valid UTF-8.
    std::string out = "{\n  ";
    appendJsonPath(out, "file", path);
    out += ",\n  \"images\": [";
    bool first = true;
    for (const ImageInfo& image : catalog.images) {
        // Each image goes on its own line, with a comma before all but the first.
        out += first ? "\n" : ",\n";
        first = false;
        out += "    {";
        appendImageFields(out, image);
        out += ", \"bytes\": " + std::to_string(image.bytes) + ", ";
        appendJsonNames(out, "names", catalog.names.of(image.id));
        out += "}";
    }
    // With no images the array closes as "[]" on the same line; otherwise "]" goes on its own
    // line.
    out += first ? "],\n" : "\n  ],\n";
    // The "nested" member appears only when asked for.
    if (nested) {
        out += "  \"nested\": ";
        appendNested(out, catalog.nested);
        out += ",\n";
    }
    out += "  \"warnings\": [";
    first = true;
    for (const std::string& warning : catalog.warnings) {
        out += first ? "" : ", ";
        first = false;
        appendJsonString(out, warning);
    }
    out += "],\n  \"damage\": ";
    // Damage is null when the file read to its end without any.
    if (catalog.damage.empty()) {
        out += "null";
    } else {
        appendJsonString(out, catalog.damage);
    }
    out += "\n}\n";
    return out;
}

} // namespace swf
