/*
 * Shows the JobListModel as a single-column, single-selection tree view. It takes file drops and
 * turns the Delete key and double-clicks into signals for the commands. spanHeader keeps the
 * column at least as wide as the visible area, and lets it follow the area while it stays at the
 * width it was last spanned to. A column the user or setColumn makes wider is kept.
 */
#include "JobListView.h"

#include "FileDrops.h"
#include "JobListModel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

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
    // A drop target for files only; the list never drags its own rows out.
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // A column the user narrows below the visible width is widened to it again.
    connect(header(), &QHeaderView::sectionResized, this, [this] { spanHeader(); });
}

namespace {

// Files and folders may be dropped; anything else shows that it may not.
void answerDrag(QDragMoveEvent* event) {
    // droppedPaths decides: a drag with no local paths is refused.
    if (droppedPaths(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

} // namespace

void JobListView::dragEnterEvent(QDragEnterEvent* event) {
    answerDrag(event);
}

void JobListView::dragMoveEvent(QDragMoveEvent* event) {
    answerDrag(event);
}

void JobListView::dropEvent(QDropEvent* event) {
    const QStringList paths = droppedPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit pathsDropped(paths);
}

int JobListView::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // 0 for no selection, otherwise the row counted from 1.
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

void JobListView::selectRow(int row) {
    // Rows count from 1, model indexes from 0.
    const QModelIndex index = model_->index(row - 1);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

void JobListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        emit deletePressed(); // whatever Shift, Ctrl and Alt say
        return;
    }
    QTreeView::keyPressEvent(event);
}

void JobListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first, so the clicked row is selected when the signal goes out.
    QTreeView::mouseDoubleClickEvent(event);
    emit rowDoubleClicked();
}

void JobListView::setColumn(const QString& header, int width) {
    model_->setHeaderText(header);
    setColumnWidth(0, width);
    spanHeader();
}

void JobListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event); // the list's visible part, which the scroll bars take from
    spanHeader();
}

void JobListView::spanHeader() {
    const int span = viewport()->width();
    const int width = columnWidth(0);
    // Example: viewport 500, column 300, so the column widens to 500. If the viewport then shrinks
    // to 400, the column is still at the spanned 500 and follows to 400. Had the user made it 700,
    // it would stay and the scroll bar would show. The call back from sectionResized finds width
    // equal to span and changes nothing.
    if (width < span || (width == spanned_ && span != spanned_)) {
        spanned_ = span;
        setColumnWidth(0, span);
    }
}

} // namespace pictavon
