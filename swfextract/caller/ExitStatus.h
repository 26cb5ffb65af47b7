/* The exit statuses of swfextract: what the program that starts it decides
 * from. The line the tool writes to standard error says why, for people; a
 * caller reads the status. */
#ifndef SWFEXTRACT_EXIT_STATUS_H
#define SWFEXTRACT_EXIT_STATUS_H

enum swfextract_exit_status {
    /* Everything asked for was done. */
    SWFEXTRACT_EXIT_DONE = 0,
    /* A file or an image could not be read or written; with -a, some file
     * failed (a picture written with damaged data fails its file too). */
    SWFEXTRACT_EXIT_FAILED = 1,
    /* A bad command line: nothing was read or written. */
    SWFEXTRACT_EXIT_BAD_COMMAND_LINE = 2,
    /* -j or -p wrote the picture as the file stores it, but its data is
     * damaged; the first line on standard error says how. */
    SWFEXTRACT_EXIT_WRITTEN_DAMAGED = 3,
};

#endif
