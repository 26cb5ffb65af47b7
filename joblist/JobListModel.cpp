#include "JobListModel.h"

#include <algorithm>

namespace pictavon {

JobListModel::JobListModel(QObject* parent) : QAbstractListModel(parent) {}

void JobListModel::append(const QString& path) {
    const int at = int(rows_.size());
    beginInsertRows({}, at, at);
    rows_.append(path);
    endInsertRows();
}

void JobListModel::appendRows(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    const int at = int(rows_.size());
    beginInsertRows({}, at, at + int(paths.size()) - 1);
    rows_.append(paths);
    endInsertRows();
}

bool JobListModel::contains(const QString& path) const {
    return rows_.contains(path, Qt::CaseSensitive);
}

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
    beginRemoveRows({}, row - 1, row - 1);
    rows_.removeAt(row - 1);
    endRemoveRows();
}

void JobListModel::insertRowsAt(int row, const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    const int at = std::clamp(row - 1, 0, int(rows_.size()));
    beginInsertRows({}, at, at + int(paths.size()) - 1);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        rows_.insert(at + i, paths[i]);
    }
    endInsertRows();
}

void JobListModel::clear() {
    beginResetModel();
    rows_.clear();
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
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return rows_[index.row()];
    }
    return {};
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return header_;
    }
    return {};
}

} // namespace pictavon
