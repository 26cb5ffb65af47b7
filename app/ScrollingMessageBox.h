#pragma once

#include "Messages.h"

#include <QDialog>

class QDialogButtonBox;
class QPlainTextEdit;
class QPushButton;

namespace pictavon {

// A message too long for a message box: its text in a read-only area that
// wraps long lines (a path is broken anywhere rather than cut off) and
// scrolls, in a box sized to the text up to most of the screen, which the
// user can resize. Escape and the title bar's close button answer as the
// box's cancelling button would: OK, or No to a question.
class ScrollingMessageBox : public QDialog {
    Q_OBJECT
public:
    ScrollingMessageBox(QWidget* owner, const QString& title, const QString& lines,
                        MessageIcon icon, MessageButtons buttons);

    // Shows the box until it is answered.
    MessageAnswer ask();

    // The share of the screen's width and height the box may take at most.
    static constexpr double kMostOfTheScreen = 0.9;

protected:
    void reject() override;

private:
    void sizeToText(const QString& lines);

    QPlainTextEdit* text_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
    QPushButton* openFolder_ = nullptr;
    MessageButtons buttons_;
    MessageAnswer answer_ = MessageAnswer::Ok;
};

} // namespace pictavon
