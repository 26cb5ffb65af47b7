#pragma once

#include "Dialogs.h"
#include "GuardedProcedure.h"
#include "Messages.h"
#include "SettingsStore.h"

#include <QList>
#include <QStringList>

namespace pictavon {

class JobListModel;
class JobListView;

// The commands that fill and shrink the job list from the window: Delete,
// double-click, "Clear List" and "Add SWF File(s)". Removal is refused while
// the window is busy; adding never looks at that. The commands of buttons run
// as statements of their handler's guarded procedure.
class JobListCommands {
public:
    JobListCommands(JobListView& view, WindowPointer& pointer, Dialogs& dialogs,
                    MessageSink& messages, SettingsStore& settings)
        : view_(view), pointer_(pointer), dialogs_(dialogs), messages_(messages),
          settings_(settings) {}

    // Delete key and double-click: the selected row goes, unless busy.
    void removeSelectedRow();
    // "Clear List": every row goes, unless busy.
    void clearList(GuardedProcedure& guard);
    // Ctrl+Z: the rows of the last removal or clear not yet undone come back at
    // their place, unless busy. Only the list's own removals are undone.
    void undoRemoval();
    // "Add SWF File(s)": appends what the file dialog returns. The dialog opens
    // in the folder of the last file added this way, in this run or an earlier one.
    void addFilesFromDialog(GuardedProcedure& guard);

    // The longest selection the file dialog returns, in characters.
    static constexpr int kDialogResultLimit = 30000;
    // The selection's length as the platform dialog returns it: one path, or the
    // folder and every name, each followed by a NUL, and a closing NUL.
    static qsizetype dialogResultLength(const QStringList& paths);

private:
    struct Removal {
        int row; // where the first removed row stood, from 1
        QStringList paths;
    };

    JobListView& view_;
    QList<Removal> removals_; // the last one last
    WindowPointer& pointer_;
    Dialogs& dialogs_;
    MessageSink& messages_;
    SettingsStore& settings_;
};

} // namespace pictavon
