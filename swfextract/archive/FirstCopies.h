#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace swf {

// Where a picture's bytes were first written, below DIR.
struct FirstCopy {
    std::string folder; // "" for DIR itself
    std::string name;
    bool operator==(const FirstCopy&) const = default;
};

// The --dedupe record: where the first copy of each picture's bytes is. It
// holds the copies this run writes and, when the run resumes, those its
// manifest records; a recorded copy counts only while the file there still
// holds those bytes. Safe to use from several threads once filled.
class FirstCopies {
public:
    // `root`: the open output folder.
    explicit FirstCopies(int root);

    // A copy the manifest records at `path` below DIR (relative to it); the
    // first one recorded for some bytes counts. Call `recordedAll` once every
    // one is added, before anything is looked up.
    void addRecorded(const std::string& sha256, const std::string& path, uint64_t bytes);
    void recordedAll();

    // The first copy of the bytes with this SHA-256 (hex); none when `mine`
    // is to be it, which the caller then writes and settles. Claimed before
    // anything is written, so that of equal pictures made at once exactly one
    // is written: the others wait here until it is settled.
    std::optional<FirstCopy> claim(const std::string& sha256, const FirstCopy& mine);
    // Says whether the copy claimed with these bytes was written; when it was
    // not, the next picture with them claims anew.
    void settle(const std::string& sha256, bool written);

private:
    using Digest = std::array<uint8_t, 32>;
    // Kept small: a resumed manifest may record millions.
    struct Recorded {
        Digest digest;
        uint64_t bytes;
        uint64_t pathAt; // its path below DIR, in paths_
        uint32_t pathLength;
        bool gone; // found not to hold these bytes any more
    };

    bool holds(const FirstCopy& copy, const Digest& digest, uint64_t bytes) const;
    std::optional<FirstCopy> recordedCopy(const std::string& sha256);

    const int root_;
    std::mutex mutex_;
    std::condition_variable settled_;
    std::vector<Recorded> recorded_; // by digest once all are recorded
    std::string paths_;
    struct Claim {
        FirstCopy copy;
        bool pending; // claimed, not yet written
    };
    std::map<std::string, Claim> claims_; // SHA-256 (hex) -> the first copy of this run
};

} // namespace swf
