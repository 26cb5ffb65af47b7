#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace pictavon {

// How a row's file fared in the last run.
enum class RowStatus {
    Written,    // every picture it holds was written
    Partly,     // some were written, some not (or damaged, or the file was cut short)
    Failed,     // nothing was written: the file could not be read, or no picture written
    NoPictures, // read, and it holds no picture: nothing to write
};

// How one file fared in the last run, for the rows that hold it.
struct FileResult {
    QString source;
    RowStatus status;
    QString reason; // one line: "3 images written", or what went wrong
};

// The ordered list of SWF file paths the next run processes; rows count from 1.
class JobList {
public:
    virtual ~JobList() = default;
    virtual void append(const QString& path) = 0;
    virtual bool contains(const QString& path) const = 0; // exact, case-sensitive
    virtual int count() const = 0;
    virtual QString rowText(int row) const = 0;
    virtual void setRowText(int row, const QString& text) = 0;
    // Marks the rows that hold each file with how it fared, and why, all at
    // once. The marks go when rows are added or removed, or when they are cleared.
    virtual void setStatuses(const QList<FileResult>& results) { (void)results; }
    virtual void clearStatuses() {}
    // Appends several rows at once, in order.
    virtual void appendRows(const QStringList& paths) {
        for (const QString& path : paths) {
            append(path);
        }
    }
};

} // namespace pictavon
