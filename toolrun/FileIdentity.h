#pragma once

#include <QString>
#include <ctime>
#include <memory>
#include <optional>

struct run_identity;

namespace pictavon {

// What tells one version of a file from another without reading it whole: the
// identity the tool's calls check a picture prepared ahead against (device,
// inode, size, modification and change times, and checksums of the file's
// first and last 64 KiB), taken by the same code.
class FileIdentity {
public:
    // The identity of the regular file at `path`; none for anything else or a
    // file that cannot be read. Never waits on a special file.
    static std::optional<FileIdentity> of(const QString& path);

    // Whether the file kept still long enough before `start` (a time on the
    // clock file systems stamp with, taken before the file was looked at) for
    // this identity to tell any later change; a change within the same
    // timestamp granule keeps the times.
    bool settledBefore(const timespec& start) const;

    bool operator==(const FileIdentity& other) const;

    // The time now on the clock file systems stamp with.
    static timespec now();

private:
    explicit FileIdentity(std::shared_ptr<const run_identity> identity);

    std::shared_ptr<const run_identity> identity_; // never null; never changed
};

} // namespace pictavon
