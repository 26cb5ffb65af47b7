/*
 * Shows a long message in a resizable dialog whose read-only text area wraps and scrolls, with Yes
 * and No, OK, or Open Folder and OK as its buttons. The constructor builds the layout (an optional
 * warning icon, the text, the buttons), and sizeToText then picks a size from the widest line and
 * the wrapped height, capped by the screen. ask() presets the cancelling answer, runs the dialog
 * modally and returns answer_, which a button click or reject() sets.
 */
#include "ScrollingMessageBox.h"

#include "MessageWindow.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace pictavon {

namespace {

// Beyond this many lines the text is taken to need the most height there is,
// without laying it out first.
constexpr int kLinesMeasured = 400;

} // namespace

ScrollingMessageBox::ScrollingMessageBox(QWidget* owner, const QString& title, const QString& lines,
                                         MessageIcon icon, MessageButtons buttons)
    : QDialog(owner, messageWindowFlags()), buttons_(buttons) {
    setWindowTitle(title);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    if (icon == MessageIcon::Warning) {
        auto* picture = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size));
        layout->addWidget(picture);
    }
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("messageText"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setPlainText(lines);
    layout->addWidget(text_, 1);

    buttonBox_ = new QDialogButtonBox(this);
    if (buttons == MessageButtons::YesNo) {
        buttonBox_->addButton(QDialogButtonBox::Yes)->setDefault(true);
        buttonBox_->addButton(QDialogButtonBox::No);
    } else {
        if (buttons == MessageButtons::OkOpenFolder) {
            openFolder_ =
                buttonBox_->addButton(QStringLiteral("Open Folder"), QDialogButtonBox::AcceptRole);
        }
        QPushButton* ok = buttonBox_->addButton(QDialogButtonBox::Ok);
        ok->setDefault(true);
    }
    // Every button closes the box as accepted, so the answer is told apart by answer_ and not by
    // the result of exec.
    connect(buttonBox_, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        switch (buttonBox_->standardButton(button)) {
        case QDialogButtonBox::Yes:
            answer_ = MessageAnswer::Yes;
            break;
        case QDialogButtonBox::No:
            answer_ = MessageAnswer::No;
            break;
        // Open Folder is a custom button with no standard kind, so it lands here and is told apart
        // from OK by its pointer.
        default:
            answer_ = button == openFolder_ ? MessageAnswer::OpenFolder : MessageAnswer::Ok;
        }
        done(QDialog::Accepted);
    });
    layout->addWidget(buttonBox_);
    sizeToText(lines);
}

void ScrollingMessageBox::sizeToText(const QString& lines) {
    // Uses the owner's screen when there is one, and otherwise the primary screen; with no screen
    // at all, a 1024 by 768 area is assumed.
    const QScreen* screen = parentWidget() && parentWidget()->screen()
                                ? parentWidget()->screen()
                                : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int mostWidth = int(available.width() * kMostOfTheScreen);
    const int mostHeight = int(available.height() * kMostOfTheScreen);

    // Around the text: the area's frame and margins, its scroll bar, the box's margins.
    const int frame =
        2 * text_->frameWidth() + 2 * int(std::ceil(text_->document()->documentMargin())) + 4;
    const int scrollBar = text_->verticalScrollBar()->sizeHint().width();
    const QMargins margins = layout()->contentsMargins();
    // This is all the width beside the text, added to the widest line below and taken off again to
    // get the wrapping width.
    const int besideText = frame + scrollBar + margins.left() + margins.right();

    const QFontMetrics metrics(text_->font());
    int widest = 0;
    const QStringList split = lines.split(QLatin1Char('\n'));
    for (const QString& line : split) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // Keeps the box at least wide enough for the whole title and for the row of buttons.
    const int least = std::max(widthForTitle(*this, windowTitle()),
                               buttonBox_->sizeHint().width() + margins.left() + margins.right());
    // std::clamp needs its lower bound not above its upper one, hence min(least, mostWidth).
    // Example: a widest line of 500, besideText of 60 and least of 300 on a screen 1920 wide
    // (mostWidth 1728) give a width of 560.
    const int width = std::clamp(widest + besideText, std::min(least, mostWidth), mostWidth);

    // The text's height at that width, wrapped as the area wraps it.
    int textHeight = mostHeight;
    // The spare document uses the area's font and wrap mode, so its height matches what the area
    // will show at that width.
    if (split.size() <= kLinesMeasured) {
        QTextDocument document;
        document.setDefaultFont(text_->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(option);
        document.setPlainText(lines);
        document.setTextWidth(width - besideText);
        textHeight = int(std::ceil(document.size().height())) + frame;
    }
    // The height beside the text is the buttons, the spacing and the margins, plus the icon row
    // when the layout holds three items.
    const int besideHeight =
        buttonBox_->sizeHint().height() + layout()->spacing() + margins.top() + margins.bottom() +
        (layout()->count() > 2 ? layout()->itemAt(0)->sizeHint().height() + layout()->spacing()
                               : 0);
    const int height = std::min(textHeight + besideHeight, mostHeight);
    // Lets the user shrink the text area to three lines, or to the whole text if it is shorter.
    text_->setMinimumHeight(std::min(textHeight, 3 * metrics.lineSpacing() + frame));
    resize(width, height);
    setMinimumWidth(std::min(least, width));
}

MessageAnswer ScrollingMessageBox::ask() {
    // Preset to the cancelling answer, so a box closed without a click returns that answer.
    answer_ = buttons_ == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    exec();
    return answer_;
}

void ScrollingMessageBox::reject() {
    // Escape and the title bar's close button: OK, or No to a question.
    answer_ = buttons_ == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    QDialog::reject();
}

} // namespace pictavon
