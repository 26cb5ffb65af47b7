#pragma once

namespace pictavon {

// Marks every open descriptor above standard error close-on-exec, so that no
// child the program starts gets one: those the program was started with
// (a terminal's, a launcher's, a test harness's) and any a library opened
// without the flag. Descriptors the program opens itself carry it already.
// Cheap where the kernel marks them all in one call (Linux 5.11 and later);
// elsewhere each descriptor listed in /proc/self/fd is marked on its own.
void keepDescriptorsFromChildren();

// The same, one descriptor at a time as /proc/self/fd lists them: the way
// where the kernel cannot mark them all at once.
void markListedDescriptors();

} // namespace pictavon
