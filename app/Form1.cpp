/*
 * Builds the program's main window and routes its events to the job list, the destination choice
 * and the extraction run. The constructor fills each missing part of the environment with a
 * default it owns, then builds the controls, laid out in twips. Only then does it wire them, since
 * the wiring needs the widgets, list model and progress bar that building creates. Form_Load,
 * called before the window shows, runs the start-up work as numbered guarded steps, and each
 * button handler runs under a guard named after itself. While the pointer shows busy, hovering
 * leaves it alone; closing abandons any run and scan.
 */
#include "Form1.h"

#include "AddAllFiles.h"
#include "ChildProcesses.h"
#include "CursorFile.h"
#include "DesktopNotifier.h"
#include "ExtractionRun.h"
#include "FileDrops.h"
#include "FolderScan.h"
#include "HelpText.h"
#include "InheritedDescriptors.h"
#include "JobListCommands.h"
#include "JobListModel.h"
#include "JobListView.h"
#include "OutputDestination.h"
#include "PathHelpers.h"
#include "ProgramIcon.h"
#include "ProgressBar.h"
#include "PushButton.h"
#include "QtDialogs.h"
#include "RowReordering.h"
#include "RuntimeError.h"
#include "Samples.h"
#include "SkinFramework.h"
#include "UserSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace pictavon {

namespace {

const QString kListTip = QStringLiteral(
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
    "window to reveal full names.");

// Positions and sizes are given in twips, 15 to a pixel.
int px(int twips) {
    // Rounds to the nearest pixel: 3250 twips is 216.67, so 217 px; 405 twips is exactly 27 px.
    return int(std::lround(twips / 15.0));
}
QRect twipsRect(int left, int top, int width, int height) {
    return {px(left), px(top), px(width), px(height)};
}

QFont windowFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    return font;
}

QFont buttonFont() {
    QFont font = windowFont();
    font.setPointSizeF(11.25);
    return font;
}

// Option buttons need none: they show the white of the frame they stand on.
void paintBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without auto-fill a child widget does not paint its Window colour, so the palette change
    // alone would not show.
    widget->setAutoFillBackground(true);
}

// The program's icon, from the same drawing as the installed icon files.
QIcon programIcon() {
    return QIcon(QPixmap::fromImage(programIconImage(64)));
}

// A chosen folder that is missing when a run starts is offered to be made, as
// the default destination, the desktop folder, may well be. A relative path is
// not: it would be made wherever the program happens to run.
ExtractionRun::MissingFolder offerToMakeFolder(const QString& folder, MessageSink& messages) {
    using MissingFolder = ExtractionRun::MissingFolder;
    // Neither an empty nor a relative path is offered, so no folder is made relative to the
    // working directory.
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        return MissingFolder::Refuse;
    }
    // Something else there (a link to nothing) is not made over.
    const QFileInfo there(QDir::cleanPath(folder));
    // exists() is false for a link whose target is gone, so isSymLink() is what catches a dangling
    // link.
    if (there.exists() || there.isSymLink()) {
        return MissingFolder::Refuse;
    }
    // Any answer but Yes, including closing the box, counts as declined and nothing is made.
    if (messages.show(applicationTitle(),
                      QStringLiteral("The folder %1 does not exist. Create it?").arg(folder),
                      MessageIcon::None, MessageButtons::YesNo) != MessageAnswer::Yes) {
        return MissingFolder::Declined;
    }
    std::error_code error;
    // The error_code overload reports failure instead of throwing; create_directories also makes
    // any missing parent folders.
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    // The outcome is judged by what is on disk afterwards, not by the call's return value, so an
    // existing folder at that path counts as made.
    if (IsFolder(folder)) {
        return MissingFolder::Made;
    }
    // With no error code but still no folder, something other than a folder stands there.
    const QString why = error ? QString::fromLocal8Bit(error.message().c_str())
                              : QStringLiteral("it is not a folder");
    messages.show(applicationTitle(),
                  QStringLiteral("The folder %1 could not be created: %2.").arg(folder, why),
                  MessageIcon::Warning, MessageButtons::Ok);
    // A failed creation is reported like a refusal by the user, once the warning has been shown.
    return MissingFolder::Declined;
}

// The text that names one of the window's handlers in its error reports.
QString handlerProcedureText(const QString& name) {
    return QStringLiteral("in Tessaldi2021/08/31.Form1.") + name + QLatin1Char(' ');
}

qint64 steadyMilliseconds() {
    // A steady clock does not jump when the wall clock is changed, so run durations measured with
    // it stay right.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sets an option button's state even where that leaves neither option selected.
void setOptionState(QRadioButton* option, bool selected) {
    // A checked auto-exclusive button ignores setChecked(false). Switching exclusivity off for the
    // call lets the saved state uncheck it, and switching it back on keeps user clicks exclusive.
    option->setAutoExclusive(false);
    option->setChecked(selected);
    option->setAutoExclusive(true);
}

} // namespace

QString GetDesktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // RuntimeError 5 is raised when Qt finds no desktop location; callers' guarded steps get the
    // error.
    if (desktop.isEmpty()) {
        throw RuntimeError(5, QStringLiteral("Invalid procedure call or argument"));
    }
    // The trailing separator lets callers append a file name directly.
    return desktop + pathSeparator();
}

Form1::Form1(Form1Environment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    // Each part the environment leaves null is replaced by one this window owns; the plain pointer
    // then refers to whichever is in use, so later code never checks for null.
    if (!environment_.messages) {
        ownMessages_ = std::make_unique<MessageBoxSink>(this);
    }
    messages_ = environment_.messages ? environment_.messages : ownMessages_.get();
    // The reporter is made after messages_ is set, since it reports through it; settings must
    // already be non-null here, as its support address is read from them.
    reporter_ = std::make_unique<ErrorReporter>(
        *messages_, settings().read(SettingKeys::SupportAddress, defaultSupportAddress()));
    if (!environment_.desktopFolder) {
        environment_.desktopFolder = GetDesktopFolder;
    }
    if (!environment_.dialogs) {
        ownDialogs_ = std::make_unique<QtDialogs>(this);
    }
    dialogs_ = environment_.dialogs ? environment_.dialogs : ownDialogs_.get();
    if (!environment_.notifier) {
        ownNotifier_ = std::make_unique<FreedesktopNotifier>();
    }
    notifier_ = environment_.notifier ? environment_.notifier : ownNotifier_.get();
    if (!environment_.clock) {
        environment_.clock = steadyMilliseconds;
    }
    buildControls();
    wireCommands();
    // Centred before the start-up sequence, so that its reports stand over the window.
    centreOnScreen();
}

void Form1::centreOnScreen() {
    // screen() can be null before the window is placed; showEvent calls this again, and centred_
    // limits centring to the first time it succeeds.
    if (!centred_ && screen()) {
        centred_ = true;
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
}

Form1::~Form1() = default;

QString Form1::toolPath() const {
    return programFolder() + QStringLiteral("/swfextract");
}

void Form1::wireCommands() {
    // The job commands need listView1_, so this must follow buildControls.
    jobCommands_ =
        std::make_unique<JobListCommands>(*listView1_, *this, *dialogs_, *messages_, settings());
    if (!environment_.openFolder) {
        environment_.openFolder = [](const QString& folder) {
            // The opener is started from this process, so descriptors are kept from it as from
            // other children.
            keepDescriptorsFromChildren(); // the opener gets none of ours either
            return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        };
    }
    // However fast the calls end, the bar is painted once a frame at most.
    pacedBar_ = std::make_unique<PacedProgress>(*progressBar1_);
    // The destination is passed as a lambda, so each run reads the option and folder current when
    // it starts, not those at wiring time.
    ExtractionRun::Parts parts{*jobs_,
                               [this] { return destination_->current(); },
                               *pacedBar_,
                               *this,
                               *messages_,
                               *reporter_,
                               handlerProcedureText(QStringLiteral("PushButton2_Click")),
                               toolPath()};
    parts.openFolder = environment_.openFolder;
    // A missing output folder found at run start is offered to be created through the same message
    // sink.
    parts.missingFolder = [this](const QString& folder) {
        return offerToMakeFolder(folder, *messages_);
    };
    // The run's closing summary goes to runEnding, which decides whether the desktop is told.
    parts.closing = [this](const RunSummary& summary) { runEnding(summary); };
    // An empty base leaves the run's own default in place.
    if (!environment_.runFolderBase.isEmpty()) {
        parts.runFolderBase = environment_.runFolderBase;
    }
    extraction_ = std::make_unique<ExtractionRun>(std::move(parts));
    // Escape asks to stop a run, as a second click on "Start Extracting" does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        // Escape outside a run does nothing.
        if (extraction_->isExtracting()) {
            extraction_->askToStop();
        }
    });
    // Ctrl+Z puts back what Delete, a double-click or "Clear List" took away;
    // in the folder box it undoes the typing, as everywhere.
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, this, [this] { jobCommands_->undoRemoval(); });

    folderScan_ = std::make_unique<BackgroundScan>(*reporter_);
    reordering_ =
        new RowReordering(*listView1_, *this, programFolder() + QStringLiteral("/drag.ico"));

    // Slot 0 of pushButton_ is unused; button i is wired to PushButton{i}_Click.
    connect(pushButton_[1], &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(pushButton_[2], &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(pushButton_[3], &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(pushButton_[4], &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(pushButton_[5], &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(pushButton_[6], &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(pushButton_[7], &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(option1_, &QRadioButton::clicked, this, &Form1::Option1_Click);
    connect(option2_, &QRadioButton::clicked, this, &Form1::Option2_Click);
    connect(text1_, &QLineEdit::textChanged, this, &Form1::Text1_Change);
    connect(listView1_, &JobListView::pathsDropped, this,
            [this](const QStringList& paths) { addPaths(paths); });
    // Delete and a double-click both remove the selected row, which Ctrl+Z can put back.
    connect(listView1_, &JobListView::deletePressed, this,
            [this] { jobCommands_->removeSelectedRow(); });
    connect(listView1_, &JobListView::rowDoubleClicked, this,
            [this] { jobCommands_->removeSelectedRow(); });
}

void Form1::buildControls() {
    setObjectName(QStringLiteral("Form1"));
    // CustomizeWindowHint with an explicit hint list leaves out the maximize button, matching the
    // fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // 8040 by 7215 twips is 536 by 481 pixels.
    setFixedSize(px(8040), px(7215));
    setFont(windowFont());
    paintBackground(this, Qt::white);
    setMouseTracking(true);

    // Index 0 is null so captions line up with pushButton_ and the names PushButton1 to
    // PushButton7.
    const char* captions[8] = {nullptr,
                               "Add SWF File(s)",
                               "Start Extracting",
                               "Clear List",
                               "Add All SWF File(s) In Folder",
                               "...",
                               "Load Sample/Example Files",
                               "Help"};
    for (int i = 1; i <= 7; ++i) {
        // Buttons are made without a parent here and each is placed below; button 5 goes inside
        // frame1_, the rest on the window.
        pushButton_[i] = new PushButton(QString::fromLatin1(captions[i]));
        pushButton_[i]->setObjectName(QStringLiteral("PushButton%1").arg(i));
        pushButton_[i]->setFont(buttonFont());
        // Every button's mouse move asks for the custom pointer; background moves ask for the
        // default one.
        connect(pushButton_[i], &PushButton::mouseMoved, this, [this] { hoverOverButton(); });
    }

    jobs_ = new JobListModel(this);
    listView1_ = new JobListView(jobs_, this);
    listView1_->setObjectName(QStringLiteral("ListView1"));
    listView1_->setToolTip(kListTip);
    listView1_->setGeometry(twipsRect(120, 630, 7800, 2535));

    pushButton_[7]->setParent(this);
    pushButton_[7]->setGeometry(twipsRect(120, 120, 7800, 405));
    pushButton_[1]->setParent(this);
    pushButton_[1]->setGeometry(twipsRect(120, 3250, 3840, 405));
    pushButton_[4]->setParent(this);
    pushButton_[4]->setGeometry(twipsRect(4080, 3250, 3840, 405));
    pushButton_[3]->setParent(this);
    pushButton_[3]->setGeometry(twipsRect(120, 3760, 3840, 405));
    pushButton_[6]->setParent(this);
    pushButton_[6]->setGeometry(twipsRect(4080, 3760, 3840, 405));

    frame5_ = new QGroupBox(QStringLiteral("Save Option"), this);
    frame5_->setObjectName(QStringLiteral("Frame5"));
    frame5_->setGeometry(twipsRect(120, 4220, 7800, 1815));
    paintBackground(frame5_, Qt::white);
    frame5_->setMouseTracking(true);
    // The filter reports pointer moves over the frame's own area; tracking is switched on so that
    // moves with no button pressed arrive too.
    frame5_->installEventFilter(this);

    option1_ = new QRadioButton(QStringLiteral("Save results to this folder:"), frame5_);
    option1_->setObjectName(QStringLiteral("Option1"));
    option1_->setGeometry(twipsRect(240, 300, 3615, 255));
    // Only the start-up default; Form_Load sets both options from the settings.
    option1_->setChecked(true);

    frame1_ = new QFrame(frame5_);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setGeometry(twipsRect(480, 510, 6840, 800));
    frame1_->setFrameShape(QFrame::StyledPanel);
    paintBackground(frame1_, Qt::white);
    frame1_->setMouseTracking(true);
    frame1_->installEventFilter(this);

    // The initial text is replaced at step 120 of Form_Load by the saved folder or the desktop
    // folder.
    text1_ = new QLineEdit(QStringLiteral("Text1"), frame1_);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(twipsRect(240, 300, 5670, 345));

    pushButton_[5]->setParent(frame1_);
    pushButton_[5]->setGeometry(twipsRect(6000, 300, 600, 345));

    option2_ = new QRadioButton(QStringLiteral("Save results in folder of original file"), frame5_);
    option2_->setObjectName(QStringLiteral("Option2"));
    option2_->setGeometry(twipsRect(240, 1410, 3615, 255));

    pushButton_[2]->setParent(this);
    pushButton_[2]->setGeometry(twipsRect(120, 6170, 7800, 405));

    progressBar1_ = new ProgressBar(this);
    progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar1_->setGeometry(twipsRect(120, 6690, 7800, 405));

    skinFramework1_ = new SkinFramework(this);
    skinFramework1_->setObjectName(QStringLiteral("SkinFramework1"));

    destination_ = new OutputDestination(option1_, option2_, frame1_, text1_, settings(), this);

    // Tab order: the list, then the buttons, then the destination controls.
    const QList<QWidget*> order = {listView1_,     progressBar1_,  pushButton_[1], pushButton_[4],
                                   pushButton_[2], pushButton_[3], pushButton_[6], pushButton_[7],
                                   option1_,       option2_,       text1_,         pushButton_[5]};
    // Chains neighbours pairwise: the 12 widgets give 11 setTabOrder calls.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

void Form1::Form_Load() {
    // Each step runs under the guard with its own number, and guard.test returns a step's answer
    // for the branch that follows.
    GuardedProcedure guard = handler(QStringLiteral("Form_Load"), ReportForm::Long);
    guard(100, [&] { ApplyWindowSkin(); });
    // The custom cursor is loaded only when the file is present; otherwise setPointer falls back
    // to the arrow.
    if (guard.test(102,
                   [&] { return PathExists(programFolder() + QStringLiteral("/HAND-M.CUR")); })) {
        guard(104, [&] { customCursor_ = loadCursorFile(programFolder() + "/HAND-M.CUR"); });
    }
    guard(106, [&] { OpenMakerSiteAtRandom(); });
    // Only while no snapshot is saved is the sample list recorded.
    if (guard.test(108,
                   [&] { return settings().read(SettingKeys::Snapshot, QString()).isEmpty(); })) {
        guard(110, [&] { RecordSampleList(programFolder(), settings()); });
    }
    guard(112, [&] { setWindowTitle(QStringLiteral("Pictavon")); });
    guard(114, [&] { setWindowIcon(programIcon()); });
    guard(116, [&] { SetApplicationTitle(QStringLiteral("Pictavon")); });
    guard(118, [&] { listView1_->setColumn(QStringLiteral("SWF File(s)"), px(7000)); });
    guard(120, [&] {
        // The desktop folder is looked up on every start, as the default handed to read, even when
        // a saved folder exists.
        const QString desktop = environment_.desktopFolder();
        text1_->setText(settings().read(SettingKeys::Text1, desktop));
    });
    // The defaults "1" and "0" select the first option and clear the second.
    guard(122,
          [&] { setOptionState(option1_, toTruth(settings().read(SettingKeys::Option1, "1"))); });
    guard(124,
          [&] { setOptionState(option2_, toTruth(settings().read(SettingKeys::Option2, "0"))); });
    // The folder box and "..." are usable only while "this folder" is chosen.
    if (guard.test(126, [&] { return option1_->isChecked(); })) {
        guard(128, [&] { frame1_->setEnabled(true); });
    } else {
        guard(130, [&] { frame1_->setEnabled(false); });
    }
}

void Form1::ApplyWindowSkin() {
    const QString skin = programFolder() + QStringLiteral("/x/o.cjs");
    // With no skin file the window keeps the white set in buildControls.
    if (!QFileInfo(skin).isFile()) {
        return;
    }
    const QColor buttonFace = palette().color(QPalette::Button);
    paintBackground(this, buttonFace);
    for (QWidget* child : findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child) ||
            qobject_cast<QFrame*>(child) || qobject_cast<QGroupBox*>(child) ||
            qobject_cast<QLabel*>(child)) {
            // The list view is itself a QFrame through QAbstractItemView, so it would match the
            // casts above and is excluded by name.
            if (child != listView1_) {
                paintBackground(child, buttonFace);
            }
        }
    }
    skinFramework1_->loadSkin(skin, QString());
    // Child application is added to the options already set, not put in their place.
    skinFramework1_->setApplyOptions(skinFramework1_->applyOptions() |
                                     SkinFramework::kApplyToChildren);
    skinFramework1_->setOption(SkinFramework::Option::Dialogs, true);
    skinFramework1_->setOption(SkinFramework::Option::Tooltips, true);
    skinFramework1_->applyWindow(this);
}

void Form1::OpenMakerSiteAtRandom() {
    // With no draw function the result is 0, so the site is never opened; only a draw of 7 goes
    // on.
    const int n = environment_.drawOneToHundred ? environment_.drawOneToHundred() : 0;
    if (n != 7) {
        return;
    }
    // StrictMode rejects addresses that tolerant parsing would repair; an unparsable setting or
    // one without an http or https scheme opens nothing.
    const QUrl site(settings().read(SettingKeys::MakerSite, QString()), QUrl::StrictMode);
    // Only a web address is ever handed to the desktop's opener.
    if (site.isValid() &&
        (site.scheme() == QLatin1String("https") || site.scheme() == QLatin1String("http"))) {
        if (environment_.openUrl) {
            environment_.openUrl(site);
        }
    }
}

void Form1::setPointer(Pointer pointer) {
    // The state is recorded first, so isBusy and the hover checks see it even when the cursor is
    // left as it was.
    pointer_ = pointer;
    switch (pointer) {
    case Pointer::Busy:
        setCursor(Qt::WaitCursor);
        break;
    case Pointer::Custom:
        setCursor(customCursor_ ? *customCursor_ : QCursor(Qt::ArrowCursor));
        break;
    case Pointer::Default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void Form1::hoverOverButton() {
    // A busy pointer is never replaced by hovering, and an unchanged pointer is not set again on
    // each move.
    if (!isBusy() && pointer_ != Pointer::Custom) {
        setPointer(Pointer::Custom);
    }
}

void Form1::hoverOverBackground() {
    if (!isBusy() && pointer_ != Pointer::Default) {
        setPointer(Pointer::Default);
    }
}

// Only a move over the window's or a frame's own area counts, not one that a
// control on it passed on.
void Form1::mouseMoveEvent(QMouseEvent* event) {
    // childAt is null only over the window's own area, so moves passed up from a control are
    // ignored.
    if (!childAt(event->position().toPoint())) {
        hoverOverBackground();
    }
    QWidget::mouseMoveEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // The frames are filtered, not subclassed; returning the base result lets them still receive
    // the event.
    if (event->type() == QEvent::MouseMove && (watched == frame1_ || watched == frame5_)) {
        auto* frame = static_cast<QWidget*>(watched);
        if (!frame->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            hoverOverBackground();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::showEvent(QShowEvent* event) {
    centreOnScreen();
    QWidget::showEvent(event);
}

void Form1::closeEvent(QCloseEvent* event) {
    // Ends the program at once, also in the middle of a run or a scan: the run
    // first (its call killed, its folder removed), then every other child.
    extraction_->abandon();
    // Killed after the run has been abandoned, so the run's own call is handled first.
    ChildProcesses::killAll();
    folderScan_->stop(); // a scan under way ends; nothing it found is added
    event->accept();
    // Without endProgram the close event is still accepted, and the window closes.
    if (environment_.endProgram) {
        environment_.endProgram();
    }
}

// The guarded procedure of one of the window's handlers, by the handler's name.
GuardedProcedure Form1::handler(const QString& name, ReportForm form) {
    return GuardedProcedure(*reporter_, handlerProcedureText(name), form);
}

void Form1::PushButton1_Click() {
    GuardedProcedure guard = handler(QStringLiteral("PushButton1_Click"), ReportForm::Long);
    jobCommands_->addFilesFromDialog(guard);
}

void Form1::PushButton2_Click() {
    // A second click while extracting only asks the run to stop.
    if (extraction_->isExtracting()) {
        extraction_->askToStop();
    } else {
        // Taken before start, so runEnding measures the whole run.
        runStartedAt_ = environment_.clock();
        extraction_->start();
    }
}

void Form1::PushButton3_Click() {
    GuardedProcedure guard = handler(QStringLiteral("PushButton3_Click"), ReportForm::Long);
    jobCommands_->clearList(guard);
}

void Form1::PushButton4_Click() {
    GuardedProcedure guard = handler(QStringLiteral("PushButton4_Click"), ReportForm::Short);
    // The guard is handed over in shared ownership, so it can stay alive past this call.
    addAllFilesInFolder(std::make_shared<GuardedProcedure>(std::move(guard)), *dialogs_, settings(),
                        *this, *jobs_, *folderScan_, messages());
}

void Form1::PushButton5_Click() {
    GuardedProcedure guard = handler(QStringLiteral("PushButton5_Click"), ReportForm::Short);
    destination_->chooseFolder(guard, *dialogs_, *this);
}

void Form1::PushButton6_Click() {
    GuardedProcedure guard = handler(QStringLiteral("PushButton6_Click"), ReportForm::Long);
    guard(100, [&] {
        LoadSampleFiles(programFolder(), settings(), *jobs_, messages(), environment_.openFolder);
    });
}

void Form1::PushButton7_Click() {
    GuardedProcedure guard = handler(QStringLiteral("PushButton7_Click"), ReportForm::Long);
    guard(100, [&] { ShowHelpMessage(messages()); });
}

// Either option runs the same steps.
void Form1::Option1_Click() {
    destination_->saveChoice();
}

void Form1::Option2_Click() {
    destination_->saveChoice();
}

void Form1::Text1_Change() {
    destination_->saveFolderText();
}

void Form1::runEnding(const RunSummary& summary) {
    // A run the user stopped needs no word from the desktop.
    if (environment_.clock() - runStartedAt_ <= kLongRunMilliseconds || isInFront() ||
        summary.stopped) {
        return;
    }
    notifier_->notify(summary.headline, summary.detail);
}

// The active window is this one or one of its dialogs (Help, say).
bool Form1::isInFront() const {
    // Walks up from the active window through its parents; a dialog parented on this window
    // counts, and with another program active the loop never runs and the answer is false.
    for (const QWidget* window = QApplication::activeWindow(); window;
         window = window->parentWidget()) {
        if (window == this) {
            return true;
        }
    }
    return false;
}

void Form1::addPaths(const QStringList& paths) {
    // The callback receives the dropped folders that held nothing to add.
    addDroppedPaths(paths, *jobs_, *folderScan_, [this](const QStringList& emptyFolders) {
        const QString empty = emptyFoldersText(emptyFolders);
        if (!empty.isEmpty()) {
            // Once the drop is over: a drag source waits for its end.
            QTimer::singleShot(0, this, [this, empty] {
                messages().show(applicationTitle(), empty, MessageIcon::None, MessageButtons::Ok);
            });
        }
    });
}

bool Form1::isScanning() const {
    return !folderScan_->isIdle();
}

void Form1::reportMissingStartPaths(const QStringList& missing) {
    if (missing.isEmpty()) {
        return;
    }
    // While a scan is busy or queued, the report waits for it; the zero timer then leaves the
    // scan's callback, and the repeated call checks again, so a later queued scan is waited for
    // too.
    if (!folderScan_->isIdle()) {
        // After what the folders named beside them have to say, as the paths
        // came in that order.
        folderScan_->then([this, missing] {
            QTimer::singleShot(0, this, [this, missing] { reportMissingStartPaths(missing); });
        });
        return;
    }
    QString text = QStringLiteral("These files or folders were not found and were not added:");
    for (const QString& path : missing) {
        // Each missing path goes on its own line after the heading.
        text += QStringLiteral("\r\n") + path;
    }
    messages().show(applicationTitle(), text, MessageIcon::Warning, MessageButtons::Ok);
}

} // namespace pictavon
