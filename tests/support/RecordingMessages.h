#pragma once

#include "Messages.h"

#include <QList>
#include <QString>

namespace pictavon::test {

// Records every message instead of showing it, and answers with `answer`.
class RecordingMessages : public MessageSink {
public:
    struct Shown {
        QString title;
        QString text;
        MessageIcon icon;
        MessageButtons buttons;
    };
    QList<Shown> shown;
    MessageAnswer answer = MessageAnswer::No;

    MessageAnswer show(const QString& title, const QString& text, MessageIcon icon,
                       MessageButtons buttons) override {
        shown.append({title, text, icon, buttons});
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : answer;
    }
};

} // namespace pictavon::test
