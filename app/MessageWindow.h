#pragma once

#include <QString>
#include <Qt>

class QWidget;

namespace pictavon {

// What every message window of the program asks of the desktop: a title bar
// with a close button only (a message cannot be minimized or maximized on
// its own; window managers that draw their own buttons anyway may still show
// them), and a width at which the title bar shows the whole title.
Qt::WindowFlags messageWindowFlags();
int widthForTitle(const QWidget& window, const QString& title);

} // namespace pictavon
