#include "MessageBoxSink.h"

#include "MessageWindow.h"
#include "ScrollingMessageBox.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <algorithm>

namespace pictavon {

namespace {

// Texts beyond these are shown in a box of their own that scrolls, wraps long
// lines anywhere and can be resized; a message box could neither fit them on
// the screen nor show a long path with what follows it.
constexpr int kMaxShownLines = 12;
constexpr int kMaxShownCharacters = 1000;
constexpr int kMaxLineCharacters = 100;

bool isLong(const QString& lines) {
    if (lines.count(QLatin1Char('\n')) >= kMaxShownLines || lines.size() > kMaxShownCharacters) {
        return true;
    }
    const QStringList split = lines.split(QLatin1Char('\n'));
    return std::any_of(split.cbegin(), split.cend(),
                       [](const QString& line) { return line.size() > kMaxLineCharacters; });
}

// Makes a message box at least `width` wide: its layout takes its width from
// what it holds.
void widenTo(QMessageBox& box, int width) {
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

} // namespace

MessageAnswer MessageBoxSink::show(const QString& title, const QString& text, MessageIcon icon,
                                   MessageButtons buttons) {
    const QString lines = displayLines(text);
    if (isLong(lines)) {
        ScrollingMessageBox box(owner_, title, lines, icon, buttons);
        return box.ask();
    }
    const QMessageBox::StandardButtons standard =
        buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title, lines, standard, owner_, messageWindowFlags());
    box.setTextFormat(Qt::PlainText);
    widenTo(box, widthForTitle(box, title));
    if (buttons == MessageButtons::YesNo) {
        box.setDefaultButton(QMessageBox::Yes); // Enter answers Yes, as the questions expect
    }
    QPushButton* openFolder = nullptr;
    if (buttons == MessageButtons::OkOpenFolder) {
        openFolder = box.addButton(QStringLiteral("Open Folder"), QMessageBox::AcceptRole);
        box.setDefaultButton(QMessageBox::Ok);
        // Escape and the title bar's close button answer OK, as with OK alone.
        box.setEscapeButton(QMessageBox::Ok);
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
