#pragma once

#include "Dialogs.h"
#include "GuardedProcedure.h"
#include "Messages.h"

namespace pictavon {

class JobListModel;
class JobListView;

// The commands that fill and shrink the job list from the window: Delete,
// double-click, "Clear List" and "Add SWF File(s)". Removal is refused while
// the window is busy; adding never looks at that.
class JobListCommands {
public:
    JobListCommands(JobListView& view, WindowPointer& pointer, Dialogs& dialogs,
                    MessageSink& messages, ErrorReporter& reporter)
        : view_(view), pointer_(pointer), dialogs_(dialogs), messages_(messages),
          reporter_(reporter) {}

    // Delete key and double-click: the selected row goes, unless busy.
    void removeSelectedRow();
    // "Clear List".
    void PushButton3_Click();
    // "Add SWF File(s)".
    void PushButton1_Click();

    // The longest selection the file dialog returns, in characters.
    static constexpr int kDialogResultLimit = 30000;
    // The selection's length as the platform dialog returns it: one path, or the
    // folder and every name, each followed by a NUL, and a closing NUL.
    static qsizetype dialogResultLength(const QStringList& paths);

private:
    JobListView& view_;
    WindowPointer& pointer_;
    Dialogs& dialogs_;
    MessageSink& messages_;
    ErrorReporter& reporter_;
};

} // namespace pictavon
