/* How a caller calls swfextract, besides its exit statuses (ExitStatus.h) and
 * its listing (ListingFormat.h): the variable that names the run's folder to
 * it, the start of every line it writes for people, and the shape of a
 * picture call, the one command line its front answers by itself. */
#ifndef SWFEXTRACT_TOOL_CALL_H
#define SWFEXTRACT_TOOL_CALL_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The environment variable that hands the tool the private folder of one run
 * (RunEntry.h): a listing fills it, the picture calls after it take from it. */
#define SWFEXTRACT_RUN_DIR_VARIABLE "SWFEXTRACT_RUN_DIR"

/* Every message line on standard error starts with this; a line about a file
 * goes on with its path and ": ", then says what it has to say. */
#define SWFEXTRACT_MESSAGE_PREFIX "swfextract: "

/* A picture call: "-j ID FILE -o OUT" (a JPEG) or "-p ID FILE -o OUT" (a
 * PNG), exactly these arguments after the program's name, at these places. */
#define SWFEXTRACT_CALL_JPEG_SWITCH "-j"
#define SWFEXTRACT_CALL_PNG_SWITCH "-p"
#define SWFEXTRACT_CALL_OUTPUT_SWITCH "-o"
enum swfextract_picture_call {
    SWFEXTRACT_CALL_KIND_AT = 0, /* -j or -p */
    SWFEXTRACT_CALL_ID_AT = 1,
    SWFEXTRACT_CALL_SOURCE_AT = 2,
    SWFEXTRACT_CALL_OUTPUT_SWITCH_AT = 3, /* -o */
    SWFEXTRACT_CALL_OUTPUT_AT = 4,
    SWFEXTRACT_CALL_ARGUMENT_COUNT = 5,
};

/* Writes one message line to `stream`: the prefix, `about` and ": " unless
 * `about` is NULL, `text` and a line feed. Every message line of the tool is
 * written here. */
void swfextract_message(FILE* stream, const char* about, const char* text);

#ifdef __cplusplus
}
#endif

#endif
