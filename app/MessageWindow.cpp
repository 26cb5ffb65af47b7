#include "MessageWindow.h"

#include <QFontMetrics>
#include <QWidget>

namespace pictavon {

namespace {

// Room beside the title for the title bar's icon and buttons and the frame,
// as desktops draw them.
constexpr int kTitleBarRoom = 160;

} // namespace

Qt::WindowFlags messageWindowFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

int widthForTitle(const QWidget& window, const QString& title) {
    // Title bars mostly draw their text bold, and somewhat larger than a window's.
    QFont font = window.font();
    font.setBold(true);
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 1.2);
    }
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarRoom;
}

} // namespace pictavon
