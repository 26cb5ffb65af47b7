#pragma once

#include "BackgroundScan.h"
#include "Dialogs.h"
#include "FolderScan.h"
#include "GuardedProcedure.h"
#include "Messages.h"
#include "SettingsStore.h"

#include <memory>

namespace pictavon {

// "Add All SWF File(s) In Folder": asks for an extension and a folder, then
// appends every file of that extension in the folder's tree, in scan order;
// says so when the tree holds none. Its steps are statements of the handler's
// guarded procedure. The folder's tree is scanned by `scan`, off the window's
// thread: the files are added, and the pointer comes back, when it is done.
void addAllFilesInFolder(std::shared_ptr<GuardedProcedure> guard, Dialogs& dialogs,
                         SettingsStore& settings, WindowPointer& pointer, JobList& jobs,
                         BackgroundScan& scan, MessageSink& messages);

QString extensionPrompt();

// The extension as the user means it: "*.swf" and ".swf" are "swf"; anything
// else ("*" for all files) as typed.
QString typedExtension(const QString& answer);

// Said when a folder's tree holds no file of the extension ("*": none at all).
QString noFilesFoundText(const QString& extension, const QString& folder);

} // namespace pictavon
