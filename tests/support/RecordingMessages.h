#pragma once

#include "Messages.h"

#include <QList>
#include <QString>
#include <functional>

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
    MessageAnswer answer = MessageAnswer::No;     // to Yes/No questions
    bool openFolder = false;                      // "Open Folder" rather than OK
    std::function<void(const Shown&)> whileShown; // runs while the message is up

    MessageAnswer show(const QString& title, const QString& text, MessageIcon icon,
                       MessageButtons buttons) override {
        shown.append({title, text, icon, buttons});
        if (whileShown) {
            const Shown current = shown.last(); // a nested message may grow the list
            whileShown(current);
        }
        switch (buttons) {
        case MessageButtons::Ok:
            return MessageAnswer::Ok;
        case MessageButtons::OkOpenFolder:
            return openFolder ? MessageAnswer::OpenFolder : MessageAnswer::Ok;
        case MessageButtons::YesNo:
            break;
        }
        return answer;
    }
};

} // namespace pictavon::test
