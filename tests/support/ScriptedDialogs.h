#pragma once

#include "Dialogs.h"

#include <QList>
#include <QStringList>

namespace pictavon::test {

// Answers the window's dialogs from a script and remembers what was asked.
class ScriptedDialogs : public Dialogs {
public:
    QList<QStringList> fileAnswers;
    QStringList folderAnswers;
    QStringList textAnswers;
    QStringList asked; // one line per question: "files|title|filter", "folder|title|start", ...

    QStringList openFiles(const QString& title, const QString& filter) override {
        asked << "files|" + title + "|" + filter;
        return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
    }
    QString chooseFolder(const QString& title, const QString& startFolder) override {
        asked << "folder|" + title + "|" + startFolder;
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }
    QString askText(const QString& title, const QString& prompt, const QString& initial) override {
        asked << "text|" + title + "|" + prompt + "|" + initial;
        return textAnswers.isEmpty() ? QString() : textAnswers.takeFirst();
    }
};

} // namespace pictavon::test
