#pragma once

#include "Catalog.h"
#include "RunFolder.h"

#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace swf {

// What the preparation asks of the system, and a point between its steps;
// tests set them, an empty one is the real thing.
struct PreparationHooks {
    // The time now on the clock file systems stamp with (CLOCK_REALTIME_COARSE).
    std::function<timespec()> now;
    // The space of the run folder's file system (RunFolder::space).
    std::function<std::optional<FolderSpace>()> space;
    // Runs once the file has been read.
    std::function<void()> afterRead;
};

// Lists the file at `path` as readCatalog does and, in the same single read,
// makes every listed picture into `folder` (on `workers` threads, with bounded
// memory), each entry naming the file it was made from as the descriptor it
// was read through tells. No entries are made for a file changed too shortly
// before the listing for its times to tell a later change (see
// SourceIdentity::settledBefore); a picture is left out when its entry would
// leave the folder's file system short of free space (a quarter of its size,
// and never less than the run's limits.runFolderMinimumFree: the run folder usually
// lives in the user's runtime folder, a small memory file system that the
// session's other programs need too),
// cannot be stored (a full disk, say) or holds embedded data that will not
// decode. The calls make what is left out themselves (and say what is wrong
// with a damaged picture). Throws SwfError as readCatalog does.
Catalog listAndPrepare(const std::string& path, const RunFolder& folder, int workers,
                       const PreparationHooks& hooks, const ToolContext& context);

} // namespace swf
