#pragma once

#include "ImageContext.h"
#include "MemoryBudget.h"

namespace swf {

// One run of the tool: what its pictures are made with (ImageContext) and the
// memory budget its picture makers and nested readings share. Made once per
// run and handed to everything the run reads and makes.
class ToolContext : public ImageContext {
public:
    ToolContext(const Limits& limits, std::optional<int> pngLevel)
        : ImageContext(limits, pngLevel), budget_(limits) {}

    // Shared by every thread of the run; it keeps its own count under a lock.
    MemoryBudget& budget() const { return budget_; }

private:
    mutable MemoryBudget budget_;
};

} // namespace swf
