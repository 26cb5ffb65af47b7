#pragma once

#include <QString>

namespace pictavon {

enum class MessageIcon { None, Warning };
// OkOpenFolder: OK, and "Open Folder" beside it.
enum class MessageButtons { Ok, YesNo, OkOpenFolder };
enum class MessageAnswer { Ok, Yes, No, OpenFolder };

// Where the program's modal messages go: message boxes on the main window, or
// a recorder in tests.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual MessageAnswer show(const QString& title, const QString& text, MessageIcon icon,
                               MessageButtons buttons) = 0;
};

// The title of every message that names no other, derived from the product name
// by SetApplicationTitle: cut at the last blank (at least once when there is
// one) until 40 characters or fewer remain; a name without blanks stays whole.
QString deriveApplicationTitle(const QString& productName);
void SetApplicationTitle(const QString& productName);
QString applicationTitle();

// Said when the desktop has no program that shows a folder.
QString folderNotOpenedText(const QString& folder);

// The text as it is shown: every CR LF, and every lone CR or LF, one line break.
QString displayLines(const QString& text);

} // namespace pictavon
