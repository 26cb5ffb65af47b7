#pragma once

#include <QString>

namespace pictavon {

// A private folder for one extraction run: made at the run's start (0700, a
// unique name "pictavon-run-<pid>-XXXXXX"), handed to the tool's calls so
// that they can share work, and removed with its contents at the run's end.
class PrivateRunFolder {
public:
    // The variable that names the folder to the tool.
    static QString environmentName();
    // Where run folders go: $XDG_RUNTIME_DIR when it names a folder, else the
    // temporary folder.
    static QString defaultBase();
    // Removes the run folders under `base` left behind by processes that have
    // ended (a crash); folders of running processes and anything not made by
    // this program for this user stay. Returns how many were removed.
    static int removeStale(const QString& base = defaultBase());

    PrivateRunFolder() = default;
    ~PrivateRunFolder() { remove(); }
    PrivateRunFolder(const PrivateRunFolder&) = delete;
    PrivateRunFolder& operator=(const PrivateRunFolder&) = delete;

    // Makes a fresh folder under `base` (after removing one still held).
    // Returns false when it cannot be made; the run then goes on without.
    bool create(const QString& base = defaultBase());
    // Removes the folder and everything in it; nothing when none is held.
    void remove();
    // The folder's path; empty when none is held.
    const QString& path() const { return path_; }

private:
    QString path_;
};

} // namespace pictavon
