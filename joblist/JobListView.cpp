#include "JobListView.h"

#include "JobListModel.h"

#include <QHeaderView>

namespace pictavon {

JobListView::JobListView(JobListModel* model, QWidget* parent) : QTreeView(parent), model_(model) {
    setModel(model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // stays quick with many rows
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setSectionsMovable(false);
}

void JobListView::setColumn(const QString& header, int width) {
    model_->setHeaderText(header);
    setColumnWidth(0, width);
}

} // namespace pictavon
