/*
 * Builds a fixed help text and shows it through a message sink under the application title, with
 * no icon and only an OK button.
 */
#include "HelpText.h"

#include <QStringList>

namespace pictavon {

QString helpText() {
    const QStringList lines = {
        QStringLiteral("Software works with SWF files that content images like Jpeg or PNG."),
        QStringLiteral("If SWF file has no standard images within, software will fail."),
        QString(),
        QStringLiteral("Some SWF files could content some shapes within."),
        QStringLiteral("Software cannot extract such shapes."),
        QString(),
        QStringLiteral("You can open SWF files with your favourite web browser "),
        QStringLiteral("(by File - Open menue or by just double-click on SWF file in Explorer) "),
        QStringLiteral("to see if they actually play like valid SWF files "),
        QStringLiteral("or have standard images like Jpeg or PNG."),
    };
    // Joined with CR LF, each empty QString becomes a blank line between paragraphs, and
    // MessageBoxSink breaks lines at CR LF.
    return lines.join(QStringLiteral("\r\n"));
}

void ShowHelpMessage(MessageSink& messages) {
    messages.show(applicationTitle(), helpText(), MessageIcon::None, MessageButtons::Ok);
}

} // namespace pictavon
