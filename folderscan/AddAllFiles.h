#pragma once

#include "Dialogs.h"
#include "FolderScan.h"
#include "SettingsStore.h"

namespace pictavon {

// "Add All SWF File(s) In Folder": asks for an extension and a folder, then
// appends every file of that extension in the folder's tree, in scan order.
struct AddAllFiles {
    Dialogs& dialogs;
    SettingsStore& settings;
    WindowPointer& pointer;
    JobList& jobs;
    ErrorReporter& reporter;
    const GetSubDirectories2016& scan;

    void PushButton4_Click();
};

QString extensionPrompt();

} // namespace pictavon
