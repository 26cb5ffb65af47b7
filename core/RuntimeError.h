#pragma once

#include <QString>
#include <stdexcept>

namespace pictavon {

// A failure that a guarded procedure reports with its number and description
// (for example 5, "Invalid procedure call or argument").
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number),
          description_(description) {}
    int number() const { return number_; }
    const QString& description() const { return description_; }

private:
    int number_;
    QString description_;
};

inline RuntimeError invalidProcedureCall() {
    return RuntimeError(5, QStringLiteral("Invalid procedure call or argument"));
}

} // namespace pictavon
