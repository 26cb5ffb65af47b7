/*
 * Writes and reads back the manifest of an archive run, one flat JSON object per line. pictureLine
 * and sourceLine build the lines a run hands to Manifest::append, which writes them under a mutex
 * with one write. When resuming, the constructor parses every whole line and records, in done_,
 * the sources whose closing line has a stamp and no failure. It then truncates the file after the
 * last closing line, so appended records follow whole ones. done() is a lookup in that set, made
 * once at opening.
 */
#include "Manifest.h"

#include "Json.h"
#include "Listing.h"
#include "SwfError.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace swf {

namespace {

// Every error here throws with "manifest PATH: " in front of why.
[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw SwfError("manifest " + path + ": " + why);
}

// Numbers are stored as unquoted JSON text. A missing key, a quoted value, trailing characters or
// an out-of-range value give nullopt: "12x" and "\"12\"" both do.
std::optional<int64_t> number(const std::map<std::string, JsonValue>& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->second.isString) {
        return std::nullopt;
    }
    const std::string& text = found->second.text;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

void appendNumber(std::string& line, const char* key, int64_t value) {
    line += ", \"";
    line += key;
    line += "\": " + std::to_string(value);
}

} // namespace

std::string pictureLine(const std::string& source, const PictureRecord& picture) {
    const ImageInfo& image = picture.image;
    std::string line = "{";
    appendJsonPath(line, "source", source);
    line += ", ";
    appendImageFields(line, image);
    line += ", ";
    if (picture.output.empty()) {
        line += "\"output\": null";
    } else {
        appendJsonPath(line, "output", picture.output);
    }
    appendNumber(line, "bytes", int64_t(picture.bytes));
    // sha256 is put in as it is, between quotes, not passed through appendJsonString.
    line += ", \"sha256\": \"" + picture.sha256 + "\"";
    if (!picture.sameAs.empty()) {
        line += ", ";
        appendJsonPath(line, "same_as", picture.sameAs);
    }
    line += "}\n";
    return line;
}

std::string sourceLine(const std::string& source, const std::optional<SourceStamp>& stamp,
                       int pictures, const std::string& failure) {
    std::string line = "{";
    appendJsonPath(line, "source", source);
    // Without a stamp, the line has no size or mtime fields, so a resumed run never counts that
    // source as done.
    if (stamp) {
        appendNumber(line, "size", int64_t(stamp->size));
        appendNumber(line, "mtime", stamp->seconds);
        appendNumber(line, "mtime_nsec", stamp->nanoseconds);
    }
    appendNumber(line, "pictures", pictures);
    if (!failure.empty()) {
        line += ", \"failed\": ";
        appendJsonString(line, failure);
    }
    line += "}\n";
    return line;
}

Manifest::Manifest(const std::string& path, bool resume) : path_(path) {
    // Appending: each record lands whole at the end, whoever else appends.
    const int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | (resume ? 0 : O_TRUNC);
    // Mode 0666 leaves the permissions to the umask; without resume, O_TRUNC empties an existing
    // file.
    fd_.reset(::open(path.c_str(), flags, 0666));
    if (!fd_.valid()) {
        fail(path, std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fail(path, "not a regular file");
    }
    // Taken from the open descriptor, so the walk leaves out the very file being written, whatever
    // path names it.
    identity_ = {info.st_dev, info.st_ino};
    if (!resume) {
        return;
    }
    // The whole file is read at once, as long as st_size says.
    std::string text(size_t(info.st_size), '\0');
    if (!readAt(fd_.get(), text.data(), text.size(), 0)) {
        fail(path, std::strerror(errno));
    }
    // Whole records end with a source line; anything after the last one is a
    // record a killed run left unfinished (its pictures, maybe a cut line).
    size_t keep = 0;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            break; // a cut last line
        }
        ++lineNumber;
        const auto object = parseFlatJsonObject(std::string_view(text).substr(start, end - start));
        const std::optional<std::string> source =
            object ? recordedPath(*object, "source") : std::nullopt;
        // A line that does not parse, or has no source path, stops the resume before anything is
        // truncated.
        if (!source) {
            fail(path, "line " + std::to_string(lineNumber) +
                           " is not a manifest line; not resuming from this file");
        }
        start = end + 1;
        // Picture lines do not move keep; only a source line ends a record. For example, with
        // picture, source, picture and a cut line, keep is just after the source line, and the
        // last two are cut off.
        if (!object->contains("pictures")) {
            continue; // a picture
        }
        keep = start;
        const auto size = number(*object, "size");
        const auto seconds = number(*object, "mtime");
        const auto nanoseconds = number(*object, "mtime_nsec");
        // Failed sources and closing lines without a full stamp are left out of done_, so a
        // resumed run does them again.
        if (!object->contains("failed") && size && seconds && nanoseconds) {
            done_.emplace(*source, SourceStamp{uint64_t(*size), *seconds, *nanoseconds});
        }
    }
    // Truncated only when something follows the last whole record. O_APPEND puts later writes
    // after the cut.
    if (keep < text.size() && ::ftruncate(fd_.get(), off_t(keep)) != 0) {
        fail(path, std::strerror(errno));
    }
}

bool Manifest::done(const std::string& source, const SourceStamp& stamp) const {
    // Source path and stamp must both match, so a source whose size or modification time changed
    // is not done.
    return done_.contains({source, stamp});
}

void Manifest::append(const std::string& lines) {
    // The lock keeps appends from several threads in one process from running at once; with
    // O_APPEND, one writeFully call puts a source's lines after the current end.
    std::lock_guard lock(mutex_);
    const std::span<const uint8_t> pieces[] = {
        {reinterpret_cast<const uint8_t*>(lines.data()), lines.size()}};
    if (!writeFully(fd_.get(), pieces)) {
        fail(path_, std::strerror(errno));
    }
}

} // namespace swf
