#pragma once

#include "Messages.h"

class QWidget;

namespace pictavon {

// Shows messages as modal message boxes on a window. CR LF and lone CR break
// lines as they would on the platform the texts were written for. A long text
// (many lines, or a line as long as a long path) comes in a box that wraps
// and scrolls (ScrollingMessageBox). Escape and the title bar's close button
// close every box: as OK, or as No to a question.
class MessageBoxSink : public MessageSink {
public:
    explicit MessageBoxSink(QWidget* owner) : owner_(owner) {}
    MessageAnswer show(const QString& title, const QString& text, MessageIcon icon,
                       MessageButtons buttons) override;

private:
    QWidget* owner_;
};

} // namespace pictavon
