#pragma once

// Stand-ins for what the window gives the engine, for tests and benchmarks.

#include "Dialogs.h"
#include "GuardedProcedure.h"
#include "JobList.h"
#include "ProgressDisplay.h"
#include "RecordingMessages.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

namespace pictavon::test {

// A job list held in memory, with the statuses the run gave its files.
class Rows : public JobList {
public:
    QStringList rows;
    struct Status {
        RowStatus status;
        QString reason;
    };
    QHash<QString, Status> statuses;
    void setStatuses(const QList<FileResult>& results) override {
        for (const FileResult& result : results) {
            statuses.insert(result.source, {result.status, result.reason});
        }
    }
    void clearStatuses() override { statuses.clear(); }
    void append(const QString& path) override { rows.append(path); }
    bool contains(const QString& path) const override { return rows.contains(path); }
    int count() const override { return int(rows.size()); }
    QString rowText(int row) const override { return rows.value(row - 1); }
    void setRowText(int row, const QString& text) override { rows[row - 1] = text; }
};

// A progress bar that keeps what it is given and remembers every value.
class Bar : public ProgressDisplay {
public:
    double value_ = 0;
    QString text_ = idleProgressText();
    QList<double> values;
    double value() const override { return value_; }
    void setValue(double v) override {
        value_ = v;
        values.append(v);
    }
    QString text() const override { return text_; }
    void setText(const QString& t) override { text_ = t; }
};

// The window's pointer, counting its changes.
class Pointer : public WindowPointer {
public:
    bool busy = false;
    int changes = 0;
    void showBusy() override {
        busy = true;
        ++changes;
    }
    void showDefault() override {
        busy = false;
        ++changes;
    }
    bool isBusy() const override { return busy; }
};

// What a run in a test is handed besides its tool: a scratch folder, the list,
// the bar, the pointer and the messages, with error reports among them.
struct RunSurroundings {
    QTemporaryDir dir;
    Rows jobs;
    Bar bar;
    Pointer pointer;
    RecordingMessages messages;
    ErrorReporter reporter{messages, "help@example.org"};
    QString procedure = QStringLiteral("in the run "); // what its error reports name
};

} // namespace pictavon::test
