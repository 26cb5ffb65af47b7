/*
 * Holds the process-wide message title in a function-local static, derives it from the product
 * name, and formats message texts for display.
 */
#include "Messages.h"

namespace pictavon {

namespace {
// Built on first use, so no static initialisation order matters; it keeps the built-in default
// until SetApplicationTitle runs.
QString& title() {
    static QString value = QStringLiteral("Pictavon");
    return value;
}
} // namespace

QString deriveApplicationTitle(const QString& productName) {
    QString result = productName;
    if (!result.contains(QLatin1Char(' '))) {
        return result;
    }
    // "Alpha Beta Gamma" is cut once to "Alpha Beta" and stops, being 40 characters or fewer; a
    // long name stops early too once no blank remains.
    do {
        result = result.left(result.lastIndexOf(QLatin1Char(' ')));
    } while (result.size() > 40 && result.contains(QLatin1Char(' ')));
    return result;
}

void SetApplicationTitle(const QString& productName) {
    title() = deriveApplicationTitle(productName);
}

QString applicationTitle() {
    return title();
}

QString folderNotOpenedText(const QString& folder) {
    return QStringLiteral("The folder %1 could not be opened: no program to show folders is set "
                          "up on this computer.")
        .arg(folder);
}

QString displayLines(const QString& text) {
    QString lines = text;
    // CR LF is replaced first so each pair becomes one break rather than two.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

} // namespace pictavon
