#pragma once

#include "Dialogs.h"
#include "GuardedProcedure.h"
#include "OutputNaming.h"
#include "SettingsStore.h"

#include <QObject>

class QLineEdit;
class QRadioButton;
class QWidget;

namespace pictavon {

// The window's choice of where images go: "Save results to this folder:" with
// its folder box and "..." button, or "Save results in folder of original file".
// Every change is written to the settings store at once.
class OutputDestination : public QObject {
    Q_OBJECT
public:
    OutputDestination(QRadioButton* option1, QRadioButton* option2, QWidget* frame1,
                      QLineEdit* text1, SettingsStore& settings, QObject* parent = nullptr);

    // What the run reads, afresh for every file; a folder typed with a leading
    // "~" names it below the home folder.
    Destination current() const;

    // Either option clicked: both states saved, the folder box enabled exactly
    // while "Save results to this folder:" is selected.
    void saveChoice();
    // Any change of the folder text: saved whole.
    void saveFolderText();
    // "...": picks the folder, starting at the one picked last, as statements
    // of the handler's guarded procedure.
    void chooseFolder(GuardedProcedure& guard, Dialogs& dialogs, WindowPointer& pointer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRadioButton* option1_;
    QRadioButton* option2_;
    QWidget* frame1_;
    QLineEdit* text1_;
    SettingsStore& settings_;
};

} // namespace pictavon
