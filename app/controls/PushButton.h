#pragma once

#include <QPushButton>

namespace pictavon {

// The window's push button: a click runs its command; a mouse move over it is
// reported (with the buttons held, the modifier keys and the position) so the
// window can switch its pointer.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    explicit PushButton(const QString& caption, QWidget* parent = nullptr);

signals:
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

} // namespace pictavon
