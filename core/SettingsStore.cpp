/*
 * Parses a stored truth value, rejecting text that is neither a truth word nor a number.
 */
#include "SettingsStore.h"

#include "RuntimeError.h"

namespace pictavon {

bool toTruth(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    bool isNumber = false;
    // "0" and "0.0" give false, "-1" gives true; empty or other text fails here and throws.
    const double number = trimmed.toDouble(&isNumber);
    if (!isNumber) {
        throw RuntimeError(13, QStringLiteral("Type mismatch"));
    }
    return number != 0;
}

} // namespace pictavon
