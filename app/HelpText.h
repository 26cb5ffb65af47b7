#pragma once

#include "Messages.h"

#include <QString>

namespace pictavon {

// The help text: ten lines joined by CR LF, the trailing blanks kept.
QString helpText();

// Shows the help text with an OK button, no icon, under the application title.
void ShowHelpMessage(MessageSink& messages);

} // namespace pictavon
