/* The swfextract that callers start. The call a caller makes for each picture
 * after a listing into its run folder (-j|-p ID FILE -o OUT, with
 * SWFEXTRACT_RUN_DIR set) is answered here by copying the picture that the
 * listing left, when the run folder's entry is sound; everything else, and
 * anything that goes wrong on the way, is handed unchanged to the full tool
 * beside this program (swfextract-full). It exists because a call's time is
 * mostly its start: built on a small C library, it starts several times
 * faster than the full tool. */
#define _GNU_SOURCE
#include "ExitStatus.h"
#include "FileIo.h"
#include "RunEntry.h"
#include "ToolCall.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kFullTool[] = "swfextract-full";

/* An image id written plainly, as the program writes it: 0 to 65535, digits
 * only, no leading zero. Anything else is left to the full tool. */
static int plain_id(const char* text, unsigned* id) {
    const size_t length = strlen(text);
    if (length == 0 || length > 5 || (text[0] == '0' && length > 1)) {
        return 0;
    }
    unsigned value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return 0;
        }
        value = value * 10 + (unsigned)(text[i] - '0');
    }
    *id = value;
    return value <= 0xffff;
}

static int copy_picture(int fd, void* entry) {
    return run_entry_copy(entry, fd);
}

/* Puts the entry's picture at `output`, whole and checked or not at all, where
 * nothing is there yet or a plain file (or a link to one) is: a folder is
 * refused by the full tool, and a device or FIFO is written into by it, never
 * replaced, so both are left to it, as is every failure. Returns 0 when the
 * file is in place. */
static int copy_into_place(const char* output, struct run_entry* entry) {
    struct stat there;
    if (lstat(output, &there) == 0 && (stat(output, &there) != 0 || !S_ISREG(there.st_mode))) {
        return -1;
    }
    enum io_failure failure;
    return io_write_whole_with(AT_FDCWD, output, copy_picture, entry, 0666, &failure);
}

/* Whether the arguments after the program's name are a picture call. */
static int picture_call(int count, char** call) {
    return count == SWFEXTRACT_CALL_ARGUMENT_COUNT &&
           (strcmp(call[SWFEXTRACT_CALL_KIND_AT], SWFEXTRACT_CALL_JPEG_SWITCH) == 0 ||
            strcmp(call[SWFEXTRACT_CALL_KIND_AT], SWFEXTRACT_CALL_PNG_SWITCH) == 0) &&
           strcmp(call[SWFEXTRACT_CALL_OUTPUT_SWITCH_AT], SWFEXTRACT_CALL_OUTPUT_SWITCH) == 0;
}

/* Answers the picture call from the run folder; 0 when done. */
static int answer_from_run_folder(char** call) {
    unsigned id = 0;
    const char* run = getenv(SWFEXTRACT_RUN_DIR_VARIABLE);
    const char* source = call[SWFEXTRACT_CALL_SOURCE_AT];
    const char* output = call[SWFEXTRACT_CALL_OUTPUT_AT];
    if (!run || !plain_id(call[SWFEXTRACT_CALL_ID_AT], &id) || source[0] == '\0' ||
        source[0] == '-' || output[0] == '\0' || output[0] == '-') {
        return -1;
    }
    const int kind = strcmp(call[SWFEXTRACT_CALL_KIND_AT], SWFEXTRACT_CALL_JPEG_SWITCH) == 0
                         ? RUN_ENTRY_JPEG
                         : RUN_ENTRY_PNG;
    const int folder = run_folder_open(run);
    if (folder < 0) {
        return -1;
    }
    struct run_entry entry;
    int done = -1;
    if (run_entry_open(folder, source, id, kind, &entry) == 0) {
        done = copy_into_place(output, &entry);
        run_entry_close(&entry);
    }
    if (done == 0) {
        char name[RUN_ENTRY_NAME_SIZE];
        run_entry_name(source, id, kind, name);
        unlinkat(folder, name, 0); /* used up */
    }
    close(folder);
    return done;
}

/* This program's own path, its links resolved, when /proc cannot say: the
 * path the kernel started it by (relative ones to the folder it was started
 * in, which this program never leaves). */
static int locate_self(char* out) {
    const char* started = (const char*)getauxval(AT_EXECFN);
    if (!started) {
        errno = ENOENT;
        return -1;
    }
    return realpath(started, out) ? 0 : -1;
}

/* The full tool: beside this program, its links followed. */
static int full_tool(char* out, size_t capacity) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0 && (size_t)n < sizeof self - 1) {
        self[n] = '\0';
    } else if (locate_self(self) != 0) {
        return -1;
    }
    char* slash = strrchr(self, '/');
    const size_t folder = slash ? (size_t)(slash - self) + 1 : 0;
    if (folder + sizeof kFullTool > capacity) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(out, self, folder);
    memcpy(out + folder, kFullTool, sizeof kFullTool);
    return 0;
}

int main(int argc, char** argv) {
    if (picture_call(argc - 1, argv + 1) && answer_from_run_folder(argv + 1) == 0) {
        return SWFEXTRACT_EXIT_DONE;
    }
    char tool[4096];
    if (full_tool(tool, sizeof tool) == 0) {
        execv(tool, argv);
    }
    char text[128];
    snprintf(text, sizeof text, "cannot start %s: %s", kFullTool, strerror(errno));
    swfextract_message(stderr, NULL, text);
    return SWFEXTRACT_EXIT_FAILED;
}
