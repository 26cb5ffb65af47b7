/*
 * Marks every descriptor above 2 close-on-exec. It first tries one close_range call, and when that
 * call fails it walks /proc/self/fd one entry at a time.
 */
#include "InheritedDescriptors.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace pictavon {

void markListedDescriptors() {
    DIR* listing = ::opendir("/proc/self/fd"); // opened close-on-exec itself
    if (listing == nullptr) {
        return;
    }
    const int own = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips ".", "..", any name that is not wholly a number, the three standard descriptors,
        // and the listing's own descriptor, which must stay open until closedir.
        if (*end != '\0' || end == entry->d_name || fd < 3 || fd == own) {
            continue;
        }
        const int flags = ::fcntl(int(fd), F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
            ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
        }
    }
    ::closedir(listing);
}

void keepDescriptorsFromChildren() {
    // CLOSE_RANGE_CLOEXEC sets the flag without closing anything, from 3 up to the highest
    // possible descriptor.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    markListedDescriptors(); // an older kernel, or one that refuses the call
}

} // namespace pictavon
