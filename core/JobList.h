#pragma once

#include <QString>
#include <QStringList>

namespace pictavon {

// The ordered list of SWF file paths the next run processes; rows count from 1.
class JobList {
public:
    virtual ~JobList() = default;
    virtual void append(const QString& path) = 0;
    virtual bool contains(const QString& path) const = 0; // exact, case-sensitive
    virtual int count() const = 0;
    virtual QString rowText(int row) const = 0;
    virtual void setRowText(int row, const QString& text) = 0;
    // Appends several rows at once, in order.
    virtual void appendRows(const QStringList& paths) {
        for (const QString& path : paths) {
            append(path);
        }
    }
};

} // namespace pictavon
