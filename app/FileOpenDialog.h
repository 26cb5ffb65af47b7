#pragma once

#include <QFileDialog>
#include <QStringList>

namespace pictavon {

// A file-open dialog for one or more existing files that returns every file
// the user selected, whatever their names hold.
//
// Qt's own (non-native) dialog writes a selection of several files into its
// name box as "a.swf" "c.swf" and reads them back from there on Open; a name
// with a quotation mark in it ("a"b.swf") breaks that reading, and the dialog
// then takes the folder itself, empties the name box and stays open. While the
// name box shows exactly what the selection put there, the selected files are
// taken straight from the dialog's view instead.
class FileOpenDialog : public QFileDialog {
public:
    // Opens in `folder`; with the empty text, in the dialog's own choice.
    FileOpenDialog(QWidget* parent, const QString& title, const QString& filter,
                   const QString& folder = QString());

    // The files chosen, after exec() returned Accepted; empty otherwise.
    QStringList chosenFiles() const;

    void accept() override;

private:
    // The files selected in the view, when there are several and the name box
    // still shows them as the selection wrote them; empty otherwise.
    QStringList selectionAsShown() const;

    QStringList chosen_;
    bool fromSelection_ = false;
};

} // namespace pictavon
