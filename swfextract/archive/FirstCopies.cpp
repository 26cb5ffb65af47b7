#include "FirstCopies.h"

#include "FileDescriptor.h"
#include "Json.h"
#include "OutputFolder.h"
#include "Sha256.h"
#include "SwfError.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>

namespace swf {

namespace {

std::optional<std::array<uint8_t, 32>> digestOf(const std::string& sha256) {
    const std::optional<std::string> bytes = bytesFromHex(sha256);
    if (!bytes || bytes->size() != 32) {
        return std::nullopt;
    }
    std::array<uint8_t, 32> digest{};
    std::memcpy(digest.data(), bytes->data(), digest.size());
    return digest;
}

} // namespace

FirstCopies::FirstCopies(int root) : root_(root) {}

void FirstCopies::addRecorded(const std::string& sha256, const std::string& path, uint64_t bytes) {
    const std::optional<Digest> digest = digestOf(sha256);
    if (!digest || path.empty()) {
        return;
    }
    recorded_.push_back({*digest, bytes, paths_.size(), uint32_t(path.size()), false});
    paths_ += path;
}

void FirstCopies::recordedAll() {
    // Paths are added in the manifest's order: the earliest of equal digests
    // is the first copy.
    std::sort(recorded_.begin(), recorded_.end(), [](const Recorded& a, const Recorded& b) {
        return std::tie(a.digest, a.pathAt) < std::tie(b.digest, b.pathAt);
    });
    recorded_.erase(
        std::unique(recorded_.begin(), recorded_.end(),
                    [](const Recorded& a, const Recorded& b) { return a.digest == b.digest; }),
        recorded_.end());
}

// The copy a resumed manifest records for these bytes, while it still holds them.
std::optional<FirstCopy> FirstCopies::recordedCopy(const std::string& sha256) {
    const std::optional<Digest> digest = digestOf(sha256);
    if (!digest) {
        return std::nullopt;
    }
    size_t index = 0;
    FirstCopy copy;
    uint64_t bytes = 0;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::lower_bound(
            recorded_.begin(), recorded_.end(), *digest,
            [](const Recorded& recorded, const Digest& d) { return recorded.digest < d; });
        if (found == recorded_.end() || found->digest != *digest || found->gone) {
            return std::nullopt;
        }
        index = size_t(found - recorded_.begin());
        const std::string_view path(paths_.data() + found->pathAt, found->pathLength);
        const size_t slash = path.rfind('/');
        copy.folder = slash == std::string_view::npos ? "" : path.substr(0, slash);
        copy.name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
        bytes = found->bytes;
    }
    // Read outside the lock: other workers go on meanwhile.
    if (holds(copy, *digest, bytes)) {
        return copy;
    }
    std::lock_guard lock(mutex_);
    recorded_[index].gone = true;
    return std::nullopt;
}

std::optional<FirstCopy> FirstCopies::claim(const std::string& sha256, const FirstCopy& mine) {
    {
        std::unique_lock lock(mutex_);
        settled_.wait(lock, [&] {
            const auto found = claims_.find(sha256);
            return found == claims_.end() || !found->second.pending;
        });
        if (const auto found = claims_.find(sha256); found != claims_.end()) {
            return found->second.copy;
        }
        claims_.emplace(sha256, Claim{mine, true});
    }
    // Claimed: pictures with the same bytes wait while the recorded copy is checked.
    std::optional<FirstCopy> recorded = recordedCopy(sha256);
    if (recorded && *recorded == mine) {
        recorded.reset(); // recorded by a resumed run: this very picture, made again
    }
    if (recorded) {
        std::lock_guard lock(mutex_);
        claims_[sha256] = Claim{*recorded, false};
    }
    settled_.notify_all();
    return recorded;
}

void FirstCopies::settle(const std::string& sha256, bool written) {
    {
        std::lock_guard lock(mutex_);
        const auto found = claims_.find(sha256);
        if (found == claims_.end() || !found->second.pending) {
            return;
        }
        if (written) {
            found->second.pending = false;
        } else {
            claims_.erase(found);
        }
    }
    settled_.notify_all();
}

// Whether the file at `copy` (a regular file, reached through no link below
// DIR) holds exactly the bytes with `digest`: a picture rewritten or removed
// since the manifest recorded it is not one to point at.
bool FirstCopies::holds(const FirstCopy& copy, const Digest& digest, uint64_t bytes) const {
    try {
        const FileDescriptor folder = openBelow(root_, copy.folder, false);
        const FileDescriptor file(::openat(folder.get(), copy.name.c_str(),
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            uint64_t(info.st_size) != bytes) {
            return false;
        }
        Sha256 sha;
        std::vector<uint8_t> buffer(size_t(256) << 10);
        uint64_t read = 0;
        for (;;) {
            const ptrdiff_t got = readFully(file.get(), buffer.data(), buffer.size());
            if (got < 0) {
                return false;
            }
            sha.add({buffer.data(), size_t(got)});
            read += uint64_t(got);
            if (size_t(got) < buffer.size()) {
                break;
            }
        }
        return read == bytes && sha.finish() == digest;
    } catch (const SwfError&) {
        return false;
    }
}

} // namespace swf
