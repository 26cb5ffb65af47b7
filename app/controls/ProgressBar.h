#pragma once

#include "ProgressDisplay.h"

#include <QProgressBar>

namespace pictavon {

// The window's progress bar: a value on 0 to 100 kept as written (fractions
// included) and shown as the filled share, and a text shown over the bar as
// written (no placeholders are expanded). Idle text: "Progress Bar", which the
// bar holds but does not show.
class ProgressBar : public QProgressBar, public ProgressDisplay {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    double value() const override { return value_; }
    void setValue(double value) override;
    QString text() const override { return text_; }
    void setText(const QString& text) override;

private:
    double value_ = 0;
    QString text_;
};

} // namespace pictavon
