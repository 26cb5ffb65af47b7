/*
 * Keeps the window's output choice in step with the settings store. Each option click or folder
 * edit is written at once, and current() reads the controls afresh whenever a run asks. The folder
 * box's frame is enabled only while the first option is checked, and chooseFolder fills the box
 * from a folder picker. An event filter on the folder box selects its whole text each time the box
 * gains focus.
 */
#include "OutputDestination.h"

#include "PathHelpers.h"

#include <QEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

namespace pictavon {

OutputDestination::OutputDestination(QRadioButton* option1, QRadioButton* option2, QWidget* frame1,
                                     QLineEdit* text1, SettingsStore& settings, QObject* parent)
    : QObject(parent), option1_(option1), option2_(option2), frame1_(frame1), text1_(text1),
      settings_(settings) {
    // Lets eventFilter see the folder box's focus events.
    text1_->installEventFilter(this);
}

Destination OutputDestination::current() const {
    // "~/x" is the home folder's x, as in file dialogs and shells.
    return {option1_->isChecked(), option2_->isChecked(), expandHomeFolder(text1_->text())};
}

void OutputDestination::saveChoice() {
    settings_.write(SettingKeys::Option1, fromTruth(option1_->isChecked()));
    settings_.write(SettingKeys::Option2, fromTruth(option2_->isChecked()));
    frame1_->setEnabled(option1_->isChecked());
}

void OutputDestination::saveFolderText() {
    settings_.write(SettingKeys::Text1, text1_->text());
}

void OutputDestination::chooseFolder(GuardedProcedure& guard, Dialogs& dialogs,
                                     WindowPointer& pointer) {
    QString folder;
    guard(100, [&] {
        folder = BrowseForFolder(dialogs, QStringLiteral("Please select folder:"),
                                 settings_.read(SettingKeys::LastFolderDot, QString()));
    });
    // An empty result means the picker was cancelled, so nothing is saved or changed.
    if (guard.test(102, [&] { return folder.isEmpty(); })) {
        return;
    }
    guard(104, [&] { settings_.write(SettingKeys::LastFolderDot, folder); });
    guard(106, [&] { pointer.showBusy(); });
    guard(108, [&] { text1_->setText(NormalizePath(folder + pathSeparator())); });
    guard(110, [&] { pointer.showDefault(); });
}

bool OutputDestination::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text1_ && event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the cursor.
        QTimer::singleShot(0, text1_, &QLineEdit::selectAll);
    }
    // Passes the event on to the base filter, so the focus event still reaches the box.
    return QObject::eventFilter(watched, event);
}

} // namespace pictavon
