#pragma once

#include "PrivateRunFolder.h"
#include "ToolCommand.h"

#include <QHash>
#include <QTemporaryDir>

namespace bench {

// A call as the run makes it for one picture: a small file with one JPEG
// picture is listed once into a run folder, then `-j 1` is answered by the
// tool's front from the picture's entry there. A call takes the entry, so
// `restore` puts it back before each call, outside what is timed.
class PictureCall {
public:
    explicit PictureCall(const QString& tool);
    const pictavon::ToolCommand& command() const { return command_; }
    void restore() const;
    // Whether the last call was answered from the entry (it took it).
    bool answeredFromEntry() const;

private:
    QTemporaryDir scratch_;
    pictavon::PrivateRunFolder folder_;
    pictavon::ToolCommand command_;
    QHash<QString, QByteArray> entries_; // as the listing left them, by path
};

} // namespace bench
