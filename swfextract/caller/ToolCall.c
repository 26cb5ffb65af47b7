#include "ToolCall.h"

void swfextract_message(FILE* stream, const char* about, const char* text) {
    /* One call, which holds the stream's lock: lines of several threads never mix. */
    fprintf(stream, "%s%s%s%s\n", SWFEXTRACT_MESSAGE_PREFIX, about ? about : "", about ? ": " : "",
            text);
}
