#pragma once

#include "Catalog.h"

#include <string>

namespace swf {

// The listing people and the program read: an optional first line naming the
// file, then one line per kind of image, such as
//   " [-j] 3 JPEGs: ID(s) 1, 4, 7" and " [-p] 1 PNG: ID(s) 9",
// each ending in CR LF.
std::string formatListing(const std::string& path, const Catalog& catalog);

// The same as JSON, with every image's details and the names the file links
// to it ("names", in the file's order).
// With `nested`, also "nested": the files DefineBinaryData tags hold, each
// with its "id", "kind" ("swf", "png", "jpeg" or "gif") and "bytes", a movie
// with its "images", "nested" and "refused" (null, or why it was not read whole).
std::string formatJsonListing(const std::string& path, const Catalog& catalog, bool nested = false);

// An image's details as JSON members, `"id": 1, "kind": "png", "tag": 20,
// "width": 8, "height": 8, "alpha": false`: as the JSON listing and the
// manifest both give them.
void appendImageFields(std::string& out, const ImageInfo& image);

} // namespace swf
