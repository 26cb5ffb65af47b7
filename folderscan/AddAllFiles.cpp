/*
 * Carries out the add-files-in-folder command as numbered guarded steps. It asks for an extension
 * and a folder, stores both in the settings, shows the busy pointer and hands the chosen folder to
 * the background scan. The matching files are appended in a callback that runs once the scan is
 * done; that callback restores the pointer and shows a message when nothing was added.
 */
#include "AddAllFiles.h"

#include "Messages.h"
#include "PathHelpers.h"

namespace pictavon {

QString extensionPrompt() {
    return QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                          "files, doc for all doc files, etc.)");
}

QString typedExtension(const QString& answer) {
    // A prefix is stripped only when something follows it. "*.swf" becomes "swf" and ".swf"
    // becomes "swf", but "*." and "." stay as typed.
    for (const QString& prefix : {QStringLiteral("*."), QStringLiteral(".")}) {
        if (answer.startsWith(prefix) && answer.size() > prefix.size()) {
            return answer.mid(prefix.size());
        }
    }
    return answer;
}

QString noFilesFoundText(const QString& extension, const QString& folder) {
    if (extension == QStringLiteral("*")) {
        return QStringLiteral("No files were found in %1 or the folders below it.").arg(folder);
    }
    return QStringLiteral("No .%1 files were found in %2 or the folders below it.")
        .arg(extension, folder);
}

void addAllFilesInFolder(std::shared_ptr<GuardedProcedure> guardOwner, Dialogs& dialogs,
                         SettingsStore& settings, WindowPointer& pointer, JobList& jobs,
                         BackgroundScan& scan, MessageSink& messages) {
    GuardedProcedure& guard = *guardOwner;
    QString extension;
    guard(100, [&] {
        extension = dialogs.askText(applicationTitle(), extensionPrompt(),
                                    settings.read(SettingKeys::Extension, QStringLiteral("swf")));
    });
    // An empty answer ends the handler before anything is saved.
    if (guard.test(102, [&] { return extension.isEmpty(); })) {
        return;
    }
    // The stripped form is what gets saved and reused as the next default.
    extension = typedExtension(extension);
    guard(104, [&] { settings.write(SettingKeys::Extension, extension); });
    QString folder;
    guard(106, [&] {
        folder = BrowseForFolder(dialogs, QStringLiteral("Please select folder:"),
                                 settings.read(SettingKeys::LastFolder, QString()));
    });
    if (guard.test(108, [&] { return folder.isEmpty(); })) {
        return;
    }
    guard(110, [&] { settings.write(SettingKeys::LastFolder, folder); });
    guard(114, [&] { pointer.showBusy(); });
    FolderList folders;
    // Folder entries end with a separator; AddFilesOfFolders drops the last character of each
    // entry before listing it.
    guard(116, [&] { folders.append(folder + pathSeparator()); });
    // The rest runs when the scan is done.
    auto addFound = [guardOwner, &pointer, &jobs, &messages, extension,
                     folder](FolderList found, DirectoryCache seen) {
        GuardedProcedure& guard = *guardOwner;
        const int before = jobs.count();
        guard(120,
              [&] { AddFilesOfFolders(found, QStringLiteral("*.") + extension, jobs, &seen); });
        guard(136, [&] { pointer.showDefault(); });
        // Comparing against the count before the scan means that jobs already in the list cannot
        // hide the message.
        if (jobs.count() == before) {
            guard(136, [&] {
                messages.show(applicationTitle(), noFilesFoundText(extension, folder),
                              MessageIcon::None, MessageButtons::Ok);
            });
        }
    };
    // Usually returns before addFound runs. When no thread can be started, the walk and addFound
    // both run inside this call.
    guard(118, [&] { scan.scan(folders, addFound); });
}

} // namespace pictavon
