#pragma once

#include <QString>
#include <QStringList>

namespace pictavon {

// The modal questions commands ask the user; the window answers them with Qt's
// dialogs, tests with scripted answers.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Files chosen in a file-open dialog with multiple selection that starts in
    // `startFolder` when it exists; empty on cancel.
    virtual QStringList openFiles(const QString& title, const QString& filter,
                                  const QString& startFolder) = 0;
    // A folder chosen in a folder picker that starts at `startFolder` when it
    // exists; the empty text on cancel.
    virtual QString chooseFolder(const QString& title, const QString& startFolder) = 0;
    // A line of text typed into an input box; the empty text on cancel.
    virtual QString askText(const QString& title, const QString& prompt,
                            const QString& initialText) = 0;
};

// The folder picker: the chosen folder without a final separator (the root
// folder keeps its own), or the empty text when the user cancels.
QString BrowseForFolder(Dialogs& dialogs, const QString& title, const QString& startFolder);

// The main window's pointer as commands see it: busy (the hourglass) or not.
class WindowPointer {
public:
    virtual ~WindowPointer() = default;
    virtual void showBusy() = 0;
    virtual void showDefault() = 0;
    virtual bool isBusy() const = 0;
};

} // namespace pictavon
