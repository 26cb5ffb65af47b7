#pragma once

#include "Messages.h"

class QWidget;

namespace pictavon {

// Shows messages as modal message boxes on a window. CR LF and lone CR break
// lines as they would on the platform the texts were written for.
class MessageBoxSink : public MessageSink {
public:
    explicit MessageBoxSink(QWidget* owner) : owner_(owner) {}
    MessageAnswer show(const QString& title, const QString& text, MessageIcon icon,
                       MessageButtons buttons) override;

private:
    QWidget* owner_;
};

} // namespace pictavon
