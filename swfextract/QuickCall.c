/* The swfextract the program starts: answers a single-image call straight
 * from a picture made ahead when there is one, and hands everything else,
 * unchanged, to the full tool beside it (swfextract-full). Built on a small
 * C library where there is one, as a call's time is mostly its start. */
#define _GNU_SOURCE
#include "QuickCopy.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char kFullTool[] = "swfextract-full";

/* How long a call waits for a picture a maker has still to make. */
static const int kWaitForMaker = 500;

/* An image id as the full tool reads it, written plainly: 0 to 65535, no sign,
 * no leading zero. Anything else is left to the full tool. */
static int plain_id(const char* text, unsigned* id) {
    size_t length = strlen(text);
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

/* The full tool's path: beside this program, followed through links. */
static int full_tool(const char* argv0, char* out, size_t capacity) {
    ssize_t n = readlink("/proc/self/exe", out, capacity - sizeof kFullTool - 1);
    if (n <= 0 || (size_t)n >= capacity - sizeof kFullTool - 1) {
        n = (ssize_t)strlen(argv0); /* no /proc: the folder it was started from */
        if ((size_t)n >= capacity - sizeof kFullTool - 1) {
            return -1;
        }
        memcpy(out, argv0, (size_t)n);
    }
    out[n] = '\0';
    char* slash = strrchr(out, '/');
    if (slash) {
        strcpy(slash + 1, kFullTool);
    } else {
        strcpy(out, kFullTool);
    }
    return 0;
}

int main(int argc, char** argv) {
    /* The call the program makes for each image: -j|-p ID FILE -o OUTPUT */
    unsigned id = 0;
    if (argc == 6 && (strcmp(argv[1], "-j") == 0 || strcmp(argv[1], "-p") == 0) &&
        plain_id(argv[2], &id) && argv[3][0] != '\0' && argv[3][0] != '-' &&
        strcmp(argv[4], "-o") == 0 && argv[5][0] != '\0' &&
        pv_quick_call(argv[3], id, argv[1][1] == 'p', argv[5], kWaitForMaker)) {
        return 0;
    }
    static char path[PV_PATH_MAX];
    if (full_tool(argc > 0 ? argv[0] : "", path, sizeof path) == 0) {
        char* alone[] = {path, NULL};
        if (argc > 0) {
            argv[0] = path;
        }
        execv(path, argc > 0 ? argv : alone);
    }
    fprintf(stderr, "swfextract: cannot start %s: %s\n", kFullTool, strerror(errno));
    return 127;
}
