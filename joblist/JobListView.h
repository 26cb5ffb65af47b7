#pragma once

#include <QTreeView>

namespace pictavon {

class JobListModel;

// The job list as the window shows it: rows under one column header that the
// user can widen past the visible area and scroll sideways to read long paths.
class JobListView : public QTreeView {
    Q_OBJECT
public:
    explicit JobListView(JobListModel* model, QWidget* parent = nullptr);

    JobListModel* jobs() const { return model_; }
    // Adds the single column: its header text and width in pixels. The column
    // is never narrower than the list, so that its header spans it; the user
    // may widen it past the list (and scroll sideways to read long paths).
    void setColumn(const QString& header, int width);
    // The selected row, counted from 1; 0 when none is selected.
    int selectedRow() const;
    void selectRow(int row);

signals:
    void deletePressed();
    void rowDoubleClicked();
    // Local files and folders dropped on the list, in the drag source's order.
    void pathsDropped(const QStringList& paths);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Widens the column to the list's width when it is narrower, and follows
    // the list's width while the column is as wide as the list.
    void spanHeader();

    JobListModel* model_;
    int spanned_ = 0; // the width the column was last given to span the list
};

} // namespace pictavon
