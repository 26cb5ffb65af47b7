#pragma once

#include <QString>

namespace pictavon {

// What the engine needs of a progress bar: a value on 0 to 100 (written as a
// fraction and read back as written) and the text shown over the bar.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual double value() const = 0;
    virtual void setValue(double value) = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};

// The bar's text while no run is under way.
inline QString idleProgressText() {
    return QStringLiteral("Progress Bar");
}

} // namespace pictavon
