/*
 * Holds a style sheet read from a skin file and puts it on a window in applyWindow. The apply
 * options and the two Option flags decide how far the sheet reaches. applyWindow does nothing
 * until loadSkin has succeeded.
 */
#include "SkinFramework.h"

#include <QApplication>
#include <QFile>
#include <QToolTip>
#include <QWidget>

namespace pictavon {

SkinFramework::SkinFramework(QObject* parent) : QObject(parent) {}

bool SkinFramework::loadSkin(const QString& path, const QString& section) {
    Q_UNUSED(section);
    QFile file(path);
    // On failure the previously loaded sheet is kept.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    styleSheet_ = QString::fromUtf8(file.readAll());
    return true;
}

void SkinFramework::setOption(Option option, bool on) {
    (option == Option::Dialogs ? dialogs_ : tooltips_) = on;
}

bool SkinFramework::option(Option option) const {
    return option == Option::Dialogs ? dialogs_ : tooltips_;
}

void SkinFramework::applyWindow(QWidget* window) {
    if (!window || styleSheet_.isEmpty()) {
        return;
    }
    // Without the bit the sheet is wrapped in an ID selector; for example, objectName "main" gives
    // "#main { sheet }".
    if (applyOptions_ & kApplyToChildren) {
        window->setStyleSheet(styleSheet_);
    } else {
        // Only the window itself: rules are scoped to its name.
        window->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(window->objectName(), styleSheet_));
    }
    if (dialogs_) {
        // This sheet is application-wide, so it reaches every widget.
        qApp->setStyleSheet(styleSheet_);
    }
    if (tooltips_) {
        // Polishing first makes the palette reflect the sheet before it is copied.
        window->ensurePolished();
        QToolTip::setPalette(window->palette());
    }
}

} // namespace pictavon
