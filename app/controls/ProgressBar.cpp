#include "ProgressBar.h"

#include <cmath>

namespace pictavon {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setAlignment(Qt::AlignCenter);
    setText(idleProgressText());
    setValue(0.0);
}

void ProgressBar::setValue(double value) {
    value_ = value;
    QProgressBar::setValue(int(std::lround(std::clamp(value, 0.0, 100.0))));
}

void ProgressBar::setText(const QString& text) {
    text_ = text;
    // The idle text is the bar's, but an idle bar says nothing.
    setTextVisible(text != idleProgressText());
    update();
}

} // namespace pictavon
