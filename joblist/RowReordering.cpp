/*
 * Reorders the job list with the mouse by filtering the list viewport's mouse events into four
 * handlers that share the dragging flag and the drag row. A press starts a drag and, when it lands
 * on a row, makes that row the drag row, held as a persistent model index so that removing the row
 * makes dragRow() report 0. Each move with a button held over another row exchanges the two rows'
 * texts and moves the selection and the drag row onto the hovered row. Release ends the drag and
 * restores the arrow pointer.
 */
#include "RowReordering.h"

#include "CursorFile.h"
#include "JobListModel.h"
#include "JobListView.h"

#include <QMouseEvent>

namespace pictavon {

RowReordering::RowReordering(JobListView& view, WindowPointer& windowPointer, QString dragIconPath)
    : QObject(&view), view_(view), windowPointer_(windowPointer),
      dragIconPath_(std::move(dragIconPath)), viewport_(view.viewport()) {
    // Mouse tracking makes the viewport report moves with no button held, so move() can reset the
    // window pointer outside a drag as well.
    view.viewport()->setMouseTracking(true);
    view.viewport()->installEventFilter(this);
}

int RowReordering::dragRow() const {
    return dragRow_.isValid() ? dragRow_.row() + 1 : 0;
}

void RowReordering::press() {
    dragging_ = true;
}

void RowReordering::itemClick(int row) {
    // The pointer is read anew at every click; without the file the list keeps its own.
    if (const std::optional<QCursor> cursor = loadCursorFile(dragIconPath_)) {
        view_.viewport()->setCursor(*cursor);
    }
    view_.selectRow(row);
    // Rows here count from 1 and model rows from 0, hence row - 1.
    dragRow_ = QPersistentModelIndex(view_.jobs()->index(row - 1));
}

void RowReordering::move(QPoint position, bool buttonHeld) {
    if (!windowPointer_.isBusy()) {
        windowPointer_.showDefault();
    }
    // A move before any press, or with no button held, only resets the pointer.
    if (!dragging_ || !buttonHeld) {
        return;
    }
    const QModelIndex hit = view_.indexAt(position);
    if (!hit.isValid() || !dragRow_.isValid()) {
        return;
    }
    JobListModel& jobs = *view_.jobs();
    const int hitRow = hit.row() + 1;
    const int from = dragRow();
    const QString carried = jobs.rowText(from);
    // Equal texts mean the pointer is still over the drag row, or over a row with the same text,
    // where an exchange would change nothing.
    if (carried == jobs.rowText(hitRow)) {
        return;
    }
    // Example: dragging row 2 over row 3 puts row 3's text in row 2 and the carried text in row 3,
    // and row 3 becomes the drag row, so the carried text keeps following the pointer.
    jobs.setRowText(from, jobs.rowText(hitRow));
    jobs.setRowText(hitRow, carried);
    view_.selectRow(hitRow);
    dragRow_ = QPersistentModelIndex(hit);
    scrollNearEdge(position, hitRow);
}

void RowReordering::scrollNearEdge(QPoint position, int hitRow) {
    // Within one row's height of the list's top or bottom edge.
    JobListModel& jobs = *view_.jobs();
    // Example: with 20-pixel rows in a 200-pixel viewport, y below 20 scrolls to the row above the
    // hit row, and y of 180 or more scrolls to the row below it; the first and last rows stop the
    // scrolling.
    const int rowHeight = std::max(1, view_.visualRect(jobs.index(hitRow - 1)).height());
    if (position.y() < rowHeight && hitRow > 1) {
        view_.scrollTo(jobs.index(hitRow - 2));
    } else if (position.y() >= view_.viewport()->height() - rowHeight && hitRow < jobs.count()) {
        view_.scrollTo(jobs.index(hitRow));
    }
}

void RowReordering::release() {
    dragging_ = false;
    view_.viewport()->setCursor(Qt::ArrowCursor);
}

bool RowReordering::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address only: while the list is being destroyed, its viewport
    // still sends events but the list may no longer be asked anything.
    if (watched != viewport_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        press();
        const QModelIndex hit = view_.indexAt(mouse->position().toPoint());
        if (hit.isValid()) {
            itemClick(hit.row() + 1);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        move(mouse->position().toPoint(), mouse->buttons() != Qt::NoButton);
        // Swallowing the move keeps the tree view from also starting a rubber-band selection while
        // rows are being exchanged.
        return dragging_ && mouse->buttons() != Qt::NoButton; // no rubber-band selection
    }
    case QEvent::MouseButtonRelease:
        release();
        break;
    default:
        break;
    }
    return false;
}

} // namespace pictavon
