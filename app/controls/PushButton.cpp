#include "PushButton.h"

#include <QMouseEvent>

namespace pictavon {

PushButton::PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setMouseTracking(true);
}

void PushButton::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved(event->buttons(), event->modifiers(), event->position().toPoint());
    QPushButton::mouseMoveEvent(event);
    event->accept(); // the move belongs to the button, not to what lies behind it
}

} // namespace pictavon
