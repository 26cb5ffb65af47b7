#pragma once

#include "Dialogs.h"
#include "GuardedProcedure.h"
#include "MessageBoxSink.h"
#include "PacedProgress.h"
#include "SettingsStore.h"

#include <QCursor>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace pictavon {

class DesktopNotifier;
struct RunSummary;
class ExtractionRun;
class BackgroundScan;
class RowReordering;
class JobListCommands;
class JobListModel;
class JobListView;
class OutputDestination;
class ProgressBar;
class PushButton;
class SkinFramework;

// What the main window takes from its surroundings; tests replace any of it.
struct Form1Environment {
    QString programFolder;                    // holds swfextract, HAND-M.CUR, Samples ...
    SettingsStore* settings = nullptr;        // required
    MessageSink* messages = nullptr;          // null: message boxes on the window
    Dialogs* dialogs = nullptr;               // null: Qt's dialogs on the window
    std::function<QString()> desktopFolder;   // GetDesktopFolder
    std::function<int()> drawOneToHundred;    // the maker-site draw
    std::function<void(const QUrl&)> openUrl; // the desktop's URL opener
    std::function<void()> endProgram;         // closing the window
    // Shows a folder with the desktop's opener; false when none could. Null:
    // the desktop services.
    std::function<bool(const QString&)> openFolder;
    QString runFolderBase; // where runs keep their private folder; empty: the default
    // Where the end of a long run is told while the window is not active. Null:
    // the desktop's notification service.
    DesktopNotifier* notifier = nullptr;
    std::function<qint64()> clock; // a steady clock in milliseconds; null: the system's
};

// The program's only window, with its controls by their names.
class Form1 : public QWidget, public WindowPointer {
    Q_OBJECT
public:
    enum class Pointer { Default, Busy, Custom };

    explicit Form1(Form1Environment environment, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence, run before the window is shown.
    void Form_Load();

    Pointer pointer() const { return pointer_; }
    void setPointer(Pointer pointer);

    // WindowPointer
    void showBusy() override { setPointer(Pointer::Busy); }
    void showDefault() override { setPointer(Pointer::Default); }
    bool isBusy() const override { return pointer_ == Pointer::Busy; }

    MessageSink& messages() const { return *messages_; }
    ErrorReporter& reporter() { return *reporter_; }
    SettingsStore& settings() const { return *environment_.settings; }
    const QString& programFolder() const { return environment_.programFolder; }
    std::optional<QCursor> customCursor() const { return customCursor_; }

    Dialogs& dialogs() const { return *dialogs_; }
    JobListModel& jobs() const { return *jobs_; }
    ExtractionRun& extraction() const { return *extraction_; }

    // Appends files and folders to the job list as a drop of them does.
    void addPaths(const QStringList& paths);
    // True while a folder scan (of "Add All" or a drop) is under way or queued.
    bool isScanning() const;
    // Tells, in one message, which paths given on the command line were not found.
    void reportMissingStartPaths(const QStringList& missing);

    // A run that took longer than this is told to the desktop when it ends
    // while the window is not active.
    static constexpr qint64 kLongRunMilliseconds = 10000;

public slots:
    // Handlers of the window's events, by their controls' names. Each command
    // behind a button runs as one guarded procedure under its handler's name.
    void PushButton1_Click(); // "Add SWF File(s)"
    void PushButton2_Click(); // "Start Extracting", or the question to stop
    void PushButton3_Click(); // "Clear List"
    void PushButton4_Click(); // "Add All SWF File(s) In Folder"
    void PushButton5_Click(); // "...": the output folder
    void PushButton6_Click(); // "Load Sample/Example Files"
    void PushButton7_Click(); // "Help"
    void Option1_Click();
    void Option2_Click();
    void Text1_Change();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    GuardedProcedure handler(const QString& name, ReportForm form);
    void buildControls();
    void wireCommands();
    QString toolPath() const;
    void centreOnScreen();
    void ApplyWindowSkin();
    void OpenMakerSiteAtRandom();
    void hoverOverButton();
    void hoverOverBackground();
    // Tells the desktop of a long run that ended while the window was not active.
    void runEnding(const RunSummary& summary);
    bool isInFront() const;

    Form1Environment environment_;
    std::unique_ptr<MessageBoxSink> ownMessages_;
    MessageSink* messages_ = nullptr;
    std::unique_ptr<ErrorReporter> reporter_;
    std::unique_ptr<Dialogs> ownDialogs_;
    Dialogs* dialogs_ = nullptr;
    std::unique_ptr<DesktopNotifier> ownNotifier_;
    DesktopNotifier* notifier_ = nullptr;
    qint64 runStartedAt_ = 0;
    std::unique_ptr<JobListCommands> jobCommands_;
    std::unique_ptr<PacedProgress> pacedBar_; // what the run writes to ProgressBar1
    std::unique_ptr<ExtractionRun> extraction_;
    std::unique_ptr<BackgroundScan> folderScan_; // before what its results reach
    RowReordering* reordering_ = nullptr;
    Pointer pointer_ = Pointer::Default;
    std::optional<QCursor> customCursor_;
    bool centred_ = false;

    PushButton* pushButton_[8] = {}; // PushButton1 .. PushButton7
    JobListModel* jobs_ = nullptr;
    JobListView* listView1_ = nullptr;
    QGroupBox* frame5_ = nullptr;
    QFrame* frame1_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;
    QLineEdit* text1_ = nullptr;
    ProgressBar* progressBar1_ = nullptr;
    SkinFramework* skinFramework1_ = nullptr;
    OutputDestination* destination_ = nullptr;
};

// The Desktop folder with a final separator; throws RuntimeError when the
// platform names none.
QString GetDesktopFolder();

} // namespace pictavon
