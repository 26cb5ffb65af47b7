#include "Manifest.h"

#include "Json.h"
#include "Listing.h"
#include "SwfError.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace swf {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw SwfError("manifest " + path + ": " + why);
}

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

[[noreturn]] void notAManifest(const std::string& path, size_t line) {
    fail(path,
         "line " + std::to_string(line) + " is not a manifest line; not resuming from this file");
}

// Every line the manifest writes starts so.
constexpr std::string_view kLineStart = R"({"source": ")";
constexpr size_t kChunk = size_t(256) << 10;

enum class LineKind { Other, Picture, Closing };

bool isString(const std::map<std::string, JsonValue>& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->second.isString;
}

LineKind kindOf(const std::map<std::string, JsonValue>& object) {
    if (!recordedPath(object, "source")) {
        return LineKind::Other;
    }
    if (number(object, "pictures")) {
        return LineKind::Closing;
    }
    if (number(object, "id") && isString(object, "kind") && object.contains("output") &&
        number(object, "bytes") && isString(object, "sha256")) {
        return LineKind::Picture;
    }
    return LineKind::Other;
}

// Whether `text`, all a file holds and no whole line, is the first line of a
// manifest cut off by a killed run. The manifest is written in whole records,
// so only a cut leaves such a file; it starts as every manifest line does, and
// is not a whole object of another kind.
bool isCutFirstLine(std::string_view text) {
    if (!text.starts_with(kLineStart)) {
        return false;
    }
    const auto object = parseFlatJsonObject(text);
    return !object || kindOf(*object) != LineKind::Other;
}

// Where a picture line's bytes are: the first copy it names, else its own
// output; nullopt when neither is recorded.
std::optional<RecordedPicture> writtenPicture(const std::map<std::string, JsonValue>& object) {
    std::optional<std::string> output = recordedPath(object, "output");
    std::optional<std::string> path = recordedPath(object, "same_as");
    if (!path) {
        path = output;
    }
    if (!path) {
        return std::nullopt;
    }
    return RecordedPicture{object.at("sha256").text, std::move(*path),
                           uint64_t(*number(object, "bytes")), output.value_or(std::string())};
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
    line += ", \"sha256\": \"" + picture.sha256 + "\"";
    if (!picture.sameAs.empty()) {
        line += ", ";
        appendJsonPath(line, "same_as", picture.sameAs);
    }
    if (!picture.names.empty()) {
        line += ", ";
        appendJsonNames(line, "names", picture.names);
    }
    if (!image.container.empty()) {
        line += ", \"container\": [";
        for (size_t i = 0; i < image.container.size(); ++i) {
            line += (i == 0 ? "" : ", ") + std::to_string(image.container[i]);
        }
        line += ']';
    }
    line += "}\n";
    return line;
}

std::string sourceLine(const std::string& source, const std::optional<SourceStamp>& stamp,
                       int pictures, const std::string& failure) {
    std::string line = "{";
    appendJsonPath(line, "source", source);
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

Manifest::Manifest(const std::string& path, bool resume,
                   const std::function<void(const RecordedPicture&)>& pictures,
                   const Limits& limits)
    : path_(path), longestLine_(limits.manifestLineBytes) {
    // Appending: each record lands whole at the end, whoever else appends.
    const int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | (resume ? 0 : O_TRUNC);
    fd_.reset(::open(path.c_str(), flags, 0666));
    if (!fd_.valid()) {
        fail(path, std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fail(path, "not a regular file");
    }
    identity_ = {info.st_dev, info.st_ino};
    if (resume) {
        read(pictures);
    }
}

void Manifest::read(const std::function<void(const RecordedPicture&)>& pictures) {
    // Whole records end with a closing line; anything after the last one is a
    // record a killed run left unfinished (its pictures, maybe a cut line).
    // Nothing is changed before every line has been read and found sound.
    uint64_t at = 0;   // where the next line starts
    uint64_t keep = 0; // the end of the last whole record
    size_t lineNumber = 0;
    std::vector<RecordedPicture> record; // the pictures of the record being read
    const auto take = [&](std::string_view text) {
        ++lineNumber;
        at += text.size() + 1;
        const auto object = parseFlatJsonObject(text);
        const LineKind kind = object ? kindOf(*object) : LineKind::Other;
        if (kind == LineKind::Other) {
            notAManifest(path_, lineNumber);
        }
        if (kind == LineKind::Picture) {
            if (pictures) {
                if (std::optional<RecordedPicture> picture = writtenPicture(*object)) {
                    record.push_back(std::move(*picture));
                }
            }
            return;
        }
        keep = at;
        for (const RecordedPicture& picture : record) {
            pictures(picture);
        }
        record.clear();
        const auto size = number(*object, "size");
        const auto seconds = number(*object, "mtime");
        const auto nanoseconds = number(*object, "mtime_nsec");
        // Every record is kept for now: only a file's last one counts.
        const bool ok = !object->contains("failed") && size && seconds && nanoseconds;
        const std::string source = *recordedPath(*object, "source");
        done_.push_back({donePaths_.size(), uint32_t(source.size()),
                         ok ? SourceStamp{uint64_t(*size), *seconds, *nanoseconds} : SourceStamp{},
                         ok});
        donePaths_ += source;
    };

    std::string chunk(kChunk, '\0');
    std::string line; // a line begun in an earlier chunk
    for (bool more = true; more;) {
        const ptrdiff_t got = readFully(fd_.get(), chunk.data(), chunk.size());
        if (got < 0) {
            fail(path_, std::strerror(errno));
        }
        more = size_t(got) == chunk.size();
        std::string_view data(chunk.data(), size_t(got));
        while (!data.empty()) {
            const size_t end = data.find('\n');
            if (line.size() + std::min(end, data.size()) > longestLine_) {
                notAManifest(path_, lineNumber + 1);
            }
            if (end == std::string_view::npos) {
                line.append(data);
                break;
            }
            if (line.empty()) {
                take(data.substr(0, end));
            } else {
                line.append(data.substr(0, end));
                take(line);
                line.clear();
            }
            data.remove_prefix(end + 1);
        }
    }
    // `line` holds what follows the last line feed.
    if (lineNumber == 0 && !line.empty() && !isCutFirstLine(line)) {
        notAManifest(path_, 1);
    }
    if (keep < at + line.size() && ::ftruncate(fd_.get(), off_t(keep)) != 0) {
        fail(path_, std::strerror(errno));
    }
    // A file's last record says whether it is done: an earlier one with the
    // same size and time is a version it had before (restored from a backup
    // that kept its times, say), whose pictures were since replaced.
    std::stable_sort(done_.begin(), done_.end(),
                     [&](const Done& a, const Done& b) { return pathOf(a) < pathOf(b); });
    const auto last = std::unique(done_.rbegin(), done_.rend(), [&](const Done& a, const Done& b) {
        return pathOf(a) == pathOf(b);
    });
    done_.erase(done_.begin(), last.base());
}

bool Manifest::done(const std::string& source, const SourceStamp& stamp) const {
    const auto found = std::lower_bound(
        done_.begin(), done_.end(), std::string_view(source),
        [&](const Done& done, std::string_view wanted) { return pathOf(done) < wanted; });
    return found != done_.end() && pathOf(*found) == source && found->ok && found->stamp == stamp;
}

void Manifest::append(const std::string& lines) {
    std::lock_guard lock(mutex_);
    const std::span<const uint8_t> pieces[] = {
        {reinterpret_cast<const uint8_t*>(lines.data()), lines.size()}};
    if (!writeFully(fd_.get(), pieces)) {
        fail(path_, std::strerror(errno));
    }
}

} // namespace swf
