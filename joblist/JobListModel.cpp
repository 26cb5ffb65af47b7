/*
 * Holds the job list's rows for a view and, after a run, a status mark per path. Marks are keyed
 * by the path text, not the row, so they follow a row that moves and apply to every row with the
 * same text. Each insertion or removal calls clearStatuses first; setRowText leaves the marks
 * alone. The JobList methods count rows from 1, Qt's indexes from 0.
 */
#include "JobListModel.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <algorithm>

namespace pictavon {

JobListModel::JobListModel(QObject* parent) : QAbstractListModel(parent) {}

namespace {

QIcon statusIcon(RowStatus status) {
    // Starts with a value, so the variable is set even for a status the switch does not name.
    QStyle::StandardPixmap pixmap = QStyle::SP_DialogApplyButton;
    switch (status) {
    case RowStatus::Written:
        pixmap = QStyle::SP_DialogApplyButton;
        break;
    case RowStatus::Partly:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
    case RowStatus::Failed:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
    case RowStatus::NoPictures:
        pixmap = QStyle::SP_MessageBoxInformation;
        break;
    }
    return QApplication::style()->standardIcon(pixmap);
}

} // namespace

void JobListModel::setStatuses(const QList<FileResult>& results) {
    for (const FileResult& result : results) {
        // A later result for the same source replaces the earlier one.
        marks_.insert(result.source, {result.status, result.reason});
    }
    // One change for every row: each change makes the view look at every row it spans.
    if (!results.isEmpty() && !rows_.isEmpty()) {
        emit dataChanged(index(0), index(int(rows_.size()) - 1),
                         {Qt::DecorationRole, Qt::ToolTipRole});
    }
}

void JobListModel::clearStatuses() {
    // With no marks there is nothing to repaint, so adding rows to an unmarked list sends no
    // change.
    if (marks_.isEmpty()) {
        return;
    }
    marks_.clear();
    if (!rows_.isEmpty()) {
        emit dataChanged(index(0), index(int(rows_.size()) - 1),
                         {Qt::DecorationRole, Qt::ToolTipRole});
    }
}

void JobListModel::append(const QString& path) {
    clearStatuses();
    const int at = int(rows_.size());
    beginInsertRows({}, at, at);
    rows_.append(path);
    endInsertRows();
}

void JobListModel::appendRows(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    clearStatuses();
    const int at = int(rows_.size());
    beginInsertRows({}, at, at + int(paths.size()) - 1);
    rows_.append(paths);
    endInsertRows();
}

bool JobListModel::contains(const QString& path) const {
    return rows_.contains(path, Qt::CaseSensitive);
}

// Out-of-range rows are ignored. A mark stays under the old text, so the changed row shows none
// unless its new text has one.
void JobListModel::setRowText(int row, const QString& text) {
    if (row < 1 || row > rows_.size()) {
        return;
    }
    rows_[row - 1] = text;
    const QModelIndex changed = index(row - 1);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void JobListModel::removeRowAt(int row) {
    if (row < 1 || row > rows_.size()) {
        return;
    }
    clearStatuses();
    beginRemoveRows({}, row - 1, row - 1);
    rows_.removeAt(row - 1);
    endRemoveRows();
}

void JobListModel::insertRowsAt(int row, const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    clearStatuses();
    // The insertion point is clamped: with 3 rows, row 9 inserts at index 3 (appended) and row 0
    // at index 0.
    const int at = std::clamp(row - 1, 0, int(rows_.size()));
    beginInsertRows({}, at, at + int(paths.size()) - 1);
    // Inserted one after another from index at, so the paths keep their given order.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        rows_.insert(at + i, paths[i]);
    }
    endInsertRows();
}

void JobListModel::clear() {
    // A reset rather than removals, since every row goes; the marks go with them.
    beginResetModel();
    rows_.clear();
    marks_.clear();
    endResetModel();
}

void JobListModel::setHeaderText(const QString& text) {
    header_ = text;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

int JobListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    // Invalid or out-of-range indexes get an empty value.
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const QString& path = rows_[index.row()];
    const auto mark = marks_.constFind(path);
    if (role == Qt::DisplayRole) {
        return path;
    }
    if (role == Qt::ToolTipRole) {
        // The tooltip is the path, with the mark's reason on a second line when the path has a
        // mark.
        return mark == marks_.cend() ? path : path + QLatin1Char('\n') + mark->reason;
    }
    if (role == Qt::DecorationRole && mark != marks_.cend()) {
        return statusIcon(mark->status);
    }
    return {};
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the single column's horizontal header has text.
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return header_;
    }
    return {};
}

} // namespace pictavon
