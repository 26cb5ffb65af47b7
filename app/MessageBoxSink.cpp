#include "MessageBoxSink.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

namespace pictavon {

namespace {

// Texts longer than this show their first paragraph, with the rest in a
// scrolling area below it, so that the box and its buttons fit the screen.
constexpr int kMaxShownLines = 20;
constexpr int kMaxShownCharacters = 1500;

bool isLong(const QString& lines) {
    return lines.count(QLatin1Char('\n')) >= kMaxShownLines || lines.size() > kMaxShownCharacters;
}

} // namespace

MessageAnswer MessageBoxSink::show(const QString& title, const QString& text, MessageIcon icon,
                                   MessageButtons buttons) {
    const QMessageBox::StandardButtons standard =
        buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    const QString lines = displayLines(text);
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title, lines, standard, owner_);
    box.setTextFormat(Qt::PlainText);
    if (isLong(lines)) {
        qsizetype cut = lines.indexOf(QStringLiteral("\n\n"));
        if (cut < 0 || cut > kMaxShownCharacters) {
            cut = std::min<qsizetype>(lines.size(), kMaxShownCharacters);
        }
        box.setText(lines.left(cut));
        box.setDetailedText(lines.mid(cut).trimmed());
        // The details open at once, in an area that scrolls.
        for (QAbstractButton* button : box.buttons()) {
            if (box.buttonRole(button) == QMessageBox::ActionRole) {
                button->click();
            }
        }
        if (auto* details = box.findChild<QTextEdit*>()) {
            details->setLineWrapMode(QTextEdit::NoWrap);
            const QScreen* screen =
                owner_ && owner_->screen() ? owner_->screen() : QGuiApplication::primaryScreen();
            const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
            details->setMinimumSize(std::min(available.width() / 2, 600),
                                    std::min(available.height() / 3, 300));
            details->setMaximumHeight(available.height() / 2);
        }
    }
    if (buttons == MessageButtons::YesNo) {
        box.setDefaultButton(QMessageBox::Yes); // Enter answers Yes, as the questions expect
    }
    QPushButton* openFolder = nullptr;
    if (buttons == MessageButtons::OkOpenFolder) {
        openFolder = box.addButton(QStringLiteral("Open Folder"), QMessageBox::AcceptRole);
        box.setDefaultButton(QMessageBox::Ok);
    }
    const int answer = box.exec();
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::OkOpenFolder:
        return box.clickedButton() == openFolder && openFolder ? MessageAnswer::OpenFolder
                                                               : MessageAnswer::Ok;
    case MessageButtons::YesNo:
        break;
    }
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

} // namespace pictavon
