#pragma once

#include "Catalog.h"
#include "RunFolder.h"

#include <functional>
#include <string>

namespace swf {

// Lists the file at `path` as readCatalog does and, in the same single read,
// makes every listed picture into `folder` (on `workers` threads, with bounded
// memory), each entry naming the file it was made from as the descriptor it
// was read through tells. A picture that cannot be stored (a full disk, say)
// or whose embedded data will not decode is left out: its call makes it
// directly (and says what is wrong with it). `afterRead` runs once the file has
// been read (for tests). Throws SwfError as readCatalog does.
Catalog listAndPrepare(const std::string& path, const RunFolder& folder, int workers = 2,
                       const std::function<void()>& afterRead = {});

} // namespace swf
