#pragma once

#include "JobList.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

namespace pictavon {

// The job list's rows: one full path text each, under one column. After a run
// each row also shows how its file fared: an icon, and the reason under the
// path in its tooltip, until rows are added or removed or the next run starts.
// A moved row takes its mark along.
class JobListModel : public QAbstractListModel, public JobList {
    Q_OBJECT
public:
    explicit JobListModel(QObject* parent = nullptr);

    // JobList (rows count from 1)
    void append(const QString& path) override;
    bool contains(const QString& path) const override;
    int count() const override { return int(rows_.size()); }
    QString rowText(int row) const override { return rows_.value(row - 1); }
    void setRowText(int row, const QString& text) override;
    void appendRows(const QStringList& paths) override;
    void setStatuses(const QList<FileResult>& results) override;
    void clearStatuses() override;

    void removeRowAt(int row); // from 1
    // Puts rows back so that the first is row `row` (from 1; past the end: appended).
    void insertRowsAt(int row, const QStringList& paths);
    void clear();
    void setHeaderText(const QString& text);

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Mark {
        RowStatus status;
        QString reason;
    };
    QStringList rows_;
    QHash<QString, Mark> marks_; // by path
    QString header_;
};

} // namespace pictavon
