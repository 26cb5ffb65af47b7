#pragma once

#include "Dialogs.h"

class QWidget;

namespace pictavon {

// The dialogs of the window on Qt: the file-open dialog, the folder picker and
// the input box, each modal to `owner`.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* owner) : owner_(owner) {}
    QStringList openFiles(const QString& title, const QString& filter,
                          const QString& startFolder) override;
    QString chooseFolder(const QString& title, const QString& startFolder) override;
    QString askText(const QString& title, const QString& prompt,
                    const QString& initialText) override;

private:
    QWidget* owner_;
};

} // namespace pictavon
