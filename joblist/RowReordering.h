#pragma once

#include "Dialogs.h"

#include <QObject>
#include <QPersistentModelIndex>

namespace pictavon {

class JobListView;

// Reorders the job list with the mouse: pressing a row makes it the drag row
// and gives the list the drag pointer (from drag.ico); while a button is held,
// moving over another row exchanges the two rows' texts, and the list scrolls
// by a row near its top and bottom edges. Releasing ends the drag.
class RowReordering : public QObject {
    Q_OBJECT
public:
    RowReordering(JobListView& view, WindowPointer& windowPointer, QString dragIconPath);

    bool dragging() const { return dragging_; }
    // The drag row, counted from 1; 0 when there is none (or it was removed).
    int dragRow() const;

    // The handlers, also for tests: positions are in the list viewport's pixels.
    void press();
    void itemClick(int row);
    void move(QPoint position, bool buttonHeld);
    void release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollNearEdge(QPoint position, int hitRow);

    JobListView& view_;
    WindowPointer& windowPointer_;
    QString dragIconPath_;
    QObject* viewport_;
    bool dragging_ = false;
    QPersistentModelIndex dragRow_;
};

} // namespace pictavon
