#pragma once

#include "Dialogs.h"
#include "FolderScan.h"
#include "GuardedProcedure.h"
#include "SettingsStore.h"

namespace pictavon {

// "Add All SWF File(s) In Folder": asks for an extension and a folder, then
// appends every file of that extension in the folder's tree, in scan order.
// Its steps are statements of the handler's guarded procedure.
void addAllFilesInFolder(GuardedProcedure& guard, Dialogs& dialogs, SettingsStore& settings,
                         WindowPointer& pointer, JobList& jobs, const GetSubDirectories2016& scan);

QString extensionPrompt();

} // namespace pictavon
