/* The lines of swfextract's listing, as the tool writes them and callers read
 * them back:
 *   "Images in PATH:" (left out when PATH could be taken for what follows)
 *   " [-j] 3 JPEGs: ID(s) 1, 4, 7"
 *   " [-p] 1 PNG: ID(s) 9"
 * each ended by CR LF. A reader finds each kind's ids after its marker. */
#ifndef SWFEXTRACT_LISTING_FORMAT_H
#define SWFEXTRACT_LISTING_FORMAT_H

#define SWFEXTRACT_LISTING_NAME_BEGIN "Images in "
#define SWFEXTRACT_LISTING_NAME_END ":"
#define SWFEXTRACT_LISTING_JPEG_OPTION " [-j] "
#define SWFEXTRACT_LISTING_PNG_OPTION " [-p] "
/* The markers, after the count: one image, more than one. */
#define SWFEXTRACT_LISTING_JPEG_ONE "JPEG: ID(s)"
#define SWFEXTRACT_LISTING_JPEG_MANY "JPEGs: ID(s)"
#define SWFEXTRACT_LISTING_PNG_ONE "PNG: ID(s)"
#define SWFEXTRACT_LISTING_PNG_MANY "PNGs: ID(s)"
#define SWFEXTRACT_LISTING_ID_SEPARATOR ", "
#define SWFEXTRACT_LISTING_LINE_END "\r\n"

#endif
