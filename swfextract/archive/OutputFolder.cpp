/*
 * Opens a folder below the output folder one name at a time, never following a link, and can
 * create missing folders. It returns the folder as a new descriptor and throws SwfError on a bad
 * name or a failed step.
 */
#include "OutputFolder.h"

#include "SwfError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace swf {

FileDescriptor openBelow(int root, const std::string& relative, bool create) {
    // Reopening root through "." gives the caller its own descriptor, so an empty path returns the
    // output folder itself.
    FileDescriptor folder(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    size_t start = 0;
    while (folder.valid() && start < relative.size()) {
        size_t end = relative.find('/', start);
        end = end == std::string::npos ? relative.size() : end;
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        // "a//b" or "/a" yields an empty part, and ".." would climb above the output.
        if (part.empty() || part == "." || part == "..") {
            throw SwfError("cannot write the image: " + relative +
                           ": not a folder below the output");
        }
        // O_NOFOLLOW makes a link fail with ELOOP, reported below as a link.
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(folder.get(), part.c_str(), flags);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST means another worker made it first; the open below then succeeds.
            if (::mkdirat(folder.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
                throw SwfError("cannot write the image: " + relative + ": " + std::strerror(errno));
            }
            next = ::openat(folder.get(), part.c_str(), flags);
        }
        if (next < 0) {
            const int error = errno;
            throw SwfError("cannot write the image: " + relative + ": " +
                           (error == ELOOP || error == ENOTDIR ? "a link or not a folder"
                                                               : std::strerror(error)));
        }
        folder.reset(next);
    }
    // Reached only when reopening root failed, since a failing step in the loop throws.
    if (!folder.valid()) {
        throw SwfError("cannot write the image: " + relative + ": " + std::strerror(errno));
    }
    return folder;
}

} // namespace swf
