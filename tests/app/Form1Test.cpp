// The main window: its controls, its start-up sequence, its pointers and closing.
#include "Form1.h"
#include "ChildProcesses.h"
#include "DesktopNotifier.h"
#include "ExtractionRun.h"
#include "JobListModel.h"
#include "JobListView.h"
#include "ProgressBar.h"
#include "QtTestMain.h"
#include "RecordingMessages.h"
#include "RuntimeError.h"
#include "StandInTool.h"
#include "ToolRunners.h"
#include "UserSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

using namespace pictavon;
using test::RecordingMessages;

namespace {

// Keeps every notification instead of sending it.
struct RecordingNotifier : DesktopNotifier {
    // Tests compare this list as a whole: an empty list means the window asked for no
    // notification, and one entry reads like "Done.|6 images written next to each file."
    QStringList sent; // "summary|body"
    // Only appends to sent, so a window under test never reaches a real desktop bus while its
    // notifications can still be checked.
    void notify(const QString& summary, const QString& body) override {
        sent << summary + "|" + body;
    }
};

// The desktop's notification service, as a test stands it up on its own bus.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Eight fields per call, in the order Notify receives them, with the actions list reduced to
    // its count and the hints map reduced to its "desktop-entry" value.
    QStringList calls; // the arguments of each call, joined by "|"
public slots:
    // Exported on the test's own bus through ExportAllSlots, so its parameter list has to match
    // the freedesktop Notify method for the call to arrive here. It answers with the fixed id 1.
    uint Notify(const QString& application, uint replaces, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout) {
        // For the notifier test this gives "Pictavon|0|pictavon|Done.|3 images written to
        // /out/.|0|pictavon|-1": no notification replaced, no actions, and a timeout of -1.
        calls << QStringList{application,
                             QString::number(replaces),
                             icon,
                             summary,
                             body,
                             QString::number(actions.size()),
                             hints.value("desktop-entry").toString(),
                             QString::number(timeout)}
                     .join('|');
        return 1;
    }
};

} // namespace

// Every window from makeForm reaches these fields through lambdas that capture this, so a test
// sets a field (draw, desktop, now, folderOpenerWorks) before or during a run and the window sees
// the new value. init puts them back before each slot, and loops over cases call init themselves
// between cases.
class Form1Test : public QObject {
    Q_OBJECT

    QTemporaryDir programDir;
    // A real settings store. init deletes its file under XDG_CONFIG_HOME so each test begins with
    // no stored choices.
    UserSettings settings;
    // Records every box the window shows; answer picks the reply, and whileShown runs while a box
    // counts as open.
    RecordingMessages messages;
    // Each address handed to openUrl; the maker-site test counts these.
    QList<QUrl> opened;
    // The value drawOneToHundred returns at start-up; the maker-site cases show that only 7 opens
    // the site.
    int draw = 1;
    // What desktopFolder returns; an empty value makes that call throw instead.
    QString desktop = "/home/someone/Desktop/";
    // Set by endProgram; closing during a run or a wait must set it.
    bool ended = false;
    // Each folder handed to openFolder, such as the Samples folder with its trailing slash.
    QStringList foldersOpened;
    // What openFolder reports; false makes the window tell the user that no program can show
    // folders.
    bool folderOpenerWorks = true;
    RecordingNotifier notifier;
    // The clock starts at 0 in each test, so whatever a test sets just before a run ends is read
    // as the run's length, for example 10001 against 10000.
    qint64 now = 0; // the window's clock, in milliseconds

    // Form_Load runs here, so settings, desktop and draw have to be set before this is called. The
    // window is not shown; tests that need it on screen call show themselves.
    std::unique_ptr<Form1> makeForm() {
        Form1Environment environment;
        environment.programFolder = programDir.path();
        environment.settings = &settings;
        environment.messages = &messages;
        environment.desktopFolder = [this] {
            if (desktop.isEmpty()) {
                // The failing start-up test clears desktop to reach this throw, which Form_Load
                // reports as the first of its two messages.
                throw std::runtime_error("no Desktop folder");
            }
            return desktop;
        };
        // Read once during Form_Load, so changing draw after makeForm has no effect on the maker
        // site.
        environment.drawOneToHundred = [this] { return draw; };
        environment.openUrl = [this](const QUrl& url) { opened << url; };
        environment.endProgram = [this] { ended = true; };
        environment.openFolder = [this](const QString& folder) {
            foldersOpened << folder;
            return folderOpenerWorks;
        };
        environment.notifier = &notifier;
        // Returns the current value of now each time it is called, not a copy taken at
        // construction.
        environment.clock = [this] { return now; };
        auto form = std::make_unique<Form1>(environment);
        // Every window starts through the same start-up sequence, including any messages it shows.
        form->Form_Load();
        return form;
    }

    // Finds a control by its object name. qFatal ends the whole run instead of returning null, so
    // callers dereference the result without checks.
    template <typename T> static T* child(Form1& form, const char* name) {
        T* widget = form.findChild<T*>(QString::fromLatin1(name));
        if (!widget) {
            qFatal("no control %s", name);
        }
        return widget;
    }

    // A stand-in tool in the program folder: it lists ids 1 to 3 for any file
    // and writes an image once the file "release" exists; every call is logged.
    void writeWaitingTool(const QString& ids = "1, 2, 3") {
        // The script logs its arguments, one line per call. A call without -j as its first
        // argument prints a listing of the given ids and exits. A -j call waits until the release
        // file exists and then writes "x" to its fifth argument, the image path. The check expects
        // writeStandInTool to return a non-empty string.
        QVERIFY(!test::writeStandInTool(programDir.filePath("swfextract"),
                                        "echo \"$*\" >> '" + programDir.filePath("calls.log") +
                                            "'\nif [ \"$1\" != -j ]; then echo '" +
                                            test::jpegListing(ids) +
                                            "'; exit $done; fi\n"
                                            "while [ ! -e '" +
                                            programDir.filePath("release") +
                                            "' ]; do sleep 0.01; done\nprintf x > \"$5\"\n")
                     .isEmpty());
        // Removing the log and the release file makes the counts start at zero and makes every
        // image call block until this test calls release.
        QFile::remove(programDir.filePath("calls.log"));
        QFile::remove(programDir.filePath("release"));
    }
    // One line per call of either kind; with no log the count is 0. Two files with three ids each
    // give 2 listings plus 6 images, which is 8.
    int toolCalls() const {
        QFile log(programDir.filePath("calls.log"));
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
    }
    // The image calls begun so far (the next file may be listed at any time).
    int imageCalls() const {
        QFile log(programDir.filePath("calls.log"));
        return log.open(QIODevice::ReadOnly) ? int(QString::fromUtf8(log.readAll())
                                                       .split('\n')
                                                       .filter(QRegularExpression("^-j "))
                                                       .size())
                                             : 0;
    }
    // Creating the file is enough: the waiting image call ends, and later ones find the file at
    // once.
    void release() { QFile(programDir.filePath("release")).open(QIODevice::WriteOnly); }
    // A window whose images go next to each file, with two files of a fresh
    // folder in its list.
    std::unique_ptr<Form1> makeRunningForm(const QTemporaryDir& sources, int files = 2) {
        // Option1 False and Option2 True put the images next to each file, which is why the
        // closing messages read "written next to each file". These are written before makeForm
        // because Form_Load reads them.
        settings.write("Option1", "False");
        settings.write("Option2", "True");
        auto form = makeForm();
        form->show();
        const QStringList rows = {sources.filePath("a.swf"), sources.filePath("b.swf")};
        form->jobs().appendRows(rows.mid(0, files));
        return form;
    }

private slots:
    // Qt Test calls this before every slot. Removing HAND-M.CUR keeps the custom pointer to the
    // one test that copies it in.
    void init() {
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Brenmoor.conf");
        messages.shown.clear();
        opened.clear();
        draw = 1;
        desktop = "/home/someone/Desktop/";
        ended = false;
        foldersOpened.clear();
        folderOpenerWorks = true;
        notifier.sent.clear();
        now = 0;
        // No is the default reply, so questions decline unless a test says otherwise.
        messages.answer = MessageAnswer::No;
        QFile::remove(programDir.filePath("HAND-M.CUR"));
    }

    void controlsStandWhereTheyBelong() {
        auto form = makeForm();
        QCOMPARE(form->objectName(), QString("Form1"));
        QCOMPARE(form->windowTitle(), QString("Pictavon"));
        QCOMPARE(form->size(), QSize(536, 481));
        // The window offers no maximize button.
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        struct Control {
            const char* name;
            const char* caption;
            QRect geometry; // in pixels, relative to the parent
        } controls[] = {
            {"PushButton7", "Help", {8, 8, 520, 27}},
            {"ListView1", nullptr, {8, 42, 520, 169}},
            {"PushButton1", "Add SWF File(s)", {8, 217, 256, 27}},
            {"PushButton4", "Add All SWF File(s) In Folder", {272, 217, 256, 27}},
            {"PushButton3", "Clear List", {8, 251, 256, 27}},
            {"PushButton6", "Load Sample/Example Files", {272, 251, 256, 27}},
            {"Frame5", "Save Option", {8, 281, 520, 121}},
            {"Option1", "Save results to this folder:", {16, 20, 241, 17}},
            {"Frame1", nullptr, {32, 34, 456, 53}},
            {"Text1", nullptr, {16, 20, 378, 23}},
            {"PushButton5", "...", {400, 20, 40, 23}},
            {"Option2", "Save results in folder of original file", {16, 94, 241, 17}},
            {"PushButton2", "Start Extracting", {8, 411, 520, 27}},
            {"ProgressBar1", nullptr, {8, 446, 520, 27}},
        };
        // Geometry is checked for every control; captions come from a button's text or a group
        // box's title, and controls listed with a null caption skip that check.
        for (const Control& c : controls) {
            QWidget* widget = child<QWidget>(*form, c.name);
            QCOMPARE(widget->geometry(), c.geometry);
            if (c.caption) {
                QString caption;
                if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                    caption = button->text();
                } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
                    caption = box->title();
                }
                QCOMPARE(caption, QString(c.caption));
            }
        }
        QCOMPARE(child<QWidget>(*form, "PushButton1")->font().pointSizeF(), 11.25);
        QVERIFY(child<QWidget>(*form, "PushButton1")->font().bold());
        QCOMPARE(child<QWidget>(*form, "Text1")->font().pointSizeF(), 9.0);
        QVERIFY(
            child<QWidget>(*form, "ListView1")->toolTip().startsWith("Drag and drop files here."));
        QCOMPARE(child<ProgressBar>(*form, "ProgressBar1")->text(), QString("Progress Bar"));
        auto* list = child<JobListView>(*form, "ListView1");
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QString("SWF File(s)"));
        // At least 467 wide; the column matching the list's width is checked elsewhere.
        QVERIFY(list->columnWidth(0) >= 467); // and as wide as the list (JobListAndDestinationTest)

        // Tab order over the controls that take the focus.
        const QStringList expected = {"ListView1",   "PushButton1", "PushButton4", "PushButton2",
                                      "PushButton3", "PushButton6", "PushButton7", "Option1",
                                      "Option2",     "Text1",       "PushButton5"};
        // Starting at ListView1, each step follows nextInFocusChain and skips widgets that take no
        // focus or are not named in expected, such as a control's inner widgets, so exactly
        // expected.size() names are collected.
        QStringList order;
        QWidget* at = child<QWidget>(*form, "ListView1");
        for (int i = 0; i < expected.size(); ++i) {
            order << at->objectName();
            do {
                at = at->nextInFocusChain();
            } while (at->focusPolicy() == Qt::NoFocus || !expected.contains(at->objectName()));
        }
        QCOMPARE(order, expected);
    }

    // With nothing stored, Option1 is chosen, Frame1 is enabled, Text1 shows the desktop folder,
    // and that folder is written back under "Text1".
    void firstStartUsesTheDefaultsAndStoresTheFolder() {
        auto form = makeForm();
        QVERIFY(child<QRadioButton>(*form, "Option1")->isChecked());
        QVERIFY(!child<QRadioButton>(*form, "Option2")->isChecked());
        QVERIFY(child<QWidget>(*form, "Frame1")->isEnabled());
        QCOMPARE(child<QLineEdit>(*form, "Text1")->text(), desktop);
        QCOMPARE(settings.read("Text1", "absent"), desktop);
        QVERIFY(messages.shown.isEmpty());
    }

    // Option2 "True" selects Option2 and disables Frame1; with Option2 absent and Option1 "False",
    // neither button is checked; "0" and "1" are read as false and true.
    void storedChoicesAreRestored() {
        struct Case {
            const char* option1; // nullptr: absent
            const char* option2;
            bool selected1, selected2, frameEnabled;
        } cases[] = {
            {"False", "True", false, true, false},
            {"False", nullptr, false, false, false},
            {"True", "False", true, false, true},
            {"0", "1", false, true, false},
        };
        for (const Case& c : cases) {
            // Reset so that stored values from the previous case do not leak into this one.
            init();
            if (c.option1)
                settings.write("Option1", c.option1);
            if (c.option2)
                settings.write("Option2", c.option2);
            settings.write("Text1", "/stored/");
            auto form = makeForm();
            QCOMPARE(child<QRadioButton>(*form, "Option1")->isChecked(), c.selected1);
            QCOMPARE(child<QRadioButton>(*form, "Option2")->isChecked(), c.selected2);
            QCOMPARE(child<QWidget>(*form, "Frame1")->isEnabled(), c.frameEnabled);
            QCOMPARE(child<QLineEdit>(*form, "Text1")->text(), QString("/stored/"));
            QVERIFY(messages.shown.isEmpty());
        }
    }

    // Two start-up steps fail here: the empty desktop throws, and "yes" under Option1 gives a type
    // mismatch. Both are reported in that order, and Form_Load still reaches the title and later
    // steps; Text1 keeps its design text and Option1 its design state.
    void failingStartUpStepsAreReportedAndLaterStepsStillRun() {
        settings.write("Option1", "yes");
        desktop.clear();
        auto form = makeForm();
        QCOMPARE(messages.shown.size(), 2);
        QCOMPARE(messages.shown[0].title, QString("Application Error"));
        QVERIFY(messages.shown[0].text.endsWith(
            "in Tessaldi2021/08/31.Form1.Form_Load at line 120\r\r"
            "Please email screenshot of this message to support@brenmoor.example"));
        QVERIFY(messages.shown[1].text.startsWith(
            "Type mismatch\r\nin Tessaldi2021/08/31.Form1.Form_Load at line 122"));
        QCOMPARE(child<QLineEdit>(*form, "Text1")->text(), QString("Text1"));
        QCOMPARE(form->windowTitle(), QString("Pictavon"));
        QVERIFY(child<QRadioButton>(*form, "Option1")->isChecked()); // kept its design state
        QVERIFY(child<QWidget>(*form, "Frame1")->isEnabled());
    }

    // The site opens only when the draw is 7 and the stored address is a web address; an empty
    // value or a file URL is not opened.
    void makerSiteOpensOnlyOnSevenAndOnlyAWebAddress() {
        struct Case {
            int draw;
            const char* address;
            bool opens;
        } cases[] = {
            {7, "https://brenmoor.example/pictavon", true},
            {8, "https://brenmoor.example/pictavon", false},
            {7, "", false},
            {7, "file:///usr/bin/xterm", false},
        };
        for (const Case& c : cases) {
            init();
            // Set before makeForm, because the draw is made during Form_Load.
            draw = c.draw;
            settings.write("MakerSite", c.address);
            auto form = makeForm();
            QCOMPARE(opened.size(), c.opens ? 1 : 0);
        }
    }

    // Copying the cursor file from the build's program folder lets Form_Load build the custom
    // pointer, whose hot spot is at (10, 0). Hovering a button gives Custom and hovering the frame
    // gives Default; once Busy is set, neither move changes it and the window shows the wait
    // cursor.
    void pointerSchemeBusyWinsAndHoverFollowsTheRule() {
        QFile::copy(QString(PICTAVON_BUILD_PROGRAM_DIR) + "/HAND-M.CUR",
                    programDir.filePath("HAND-M.CUR"));
        auto form = makeForm();
        QVERIFY(form->customCursor().has_value());
        QCOMPARE(form->customCursor()->hotSpot(), QPoint(10, 0));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto* button = child<QWidget>(*form, "PushButton1");
        auto* frame = child<QWidget>(*form, "Frame5");

        QMouseEvent overButton(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton,
                               Qt::NoButton, Qt::NoModifier);
        QMouseEvent overFrame(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton,
                              Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &overButton);
        QCOMPARE(form->pointer(), Form1::Pointer::Custom);
        QApplication::sendEvent(frame, &overFrame);
        QCOMPARE(form->pointer(), Form1::Pointer::Default);

        form->setPointer(Form1::Pointer::Busy);
        QApplication::sendEvent(button, &overButton);
        QApplication::sendEvent(frame, &overFrame);
        QCOMPARE(form->pointer(), Form1::Pointer::Busy);
        QCOMPARE(form->cursor().shape(), Qt::WaitCursor);
    }

    // A style sheet at x/o.cjs in the program folder is applied at start-up; once the file is
    // removed, a new window has no style sheet of its own.
    void theSkinIsAppliedWhenItsFileExists() {
        QDir(programDir.path()).mkpath("x");
        QFile skin(programDir.filePath("x/o.cjs"));
        QVERIFY(skin.open(QIODevice::WriteOnly));
        skin.write("QPushButton { color: #123456; }");
        skin.close();
        auto form = makeForm();
        QVERIFY(form->styleSheet().contains("#123456"));
        QFile::remove(programDir.filePath("x/o.cjs"));
        // The application-wide sheet is cleared so the second window cannot pick up anything the
        // first one set there.
        qApp->setStyleSheet(QString());
        auto plain = makeForm();
        QVERIFY(plain->styleSheet().isEmpty());
    }

    // Without a messages object, real message boxes appear. Form_Load blocks inside the box's own
    // event loop, where the 5 ms timer finds the visible box, records its geometry and accepts it.
    void startUpReportsStandCentredOnTheWindow() {
        settings.write("Option1", "yes"); // a report during the start-up sequence
        Form1Environment environment;
        environment.programFolder = programDir.path();
        environment.settings = &settings;
        environment.desktopFolder = [this] { return desktop; };
        QList<QRect> boxes;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) {
                    boxes << box->geometry();
                    box->accept();
                }
            }
        });
        poll.start();
        Form1 form(environment);
        form.Form_Load();
        poll.stop();
        QCOMPARE(boxes.size(), 1);
        const QPoint offset = boxes[0].center() - form.geometry().center();
        QVERIFY2(offset.manhattanLength() < 40,
                 qPrintable(QString("off by %1, %2").arg(offset.x()).arg(offset.y())));
        // The window is not at the origin, so a box centred on the window's own coordinates rather
        // than its place on screen would fail the offset check.
        QVERIFY(form.geometry().center() != QPoint(form.width() / 2, form.height() / 2));
    }

    // All four pairs of stop route (button or Escape) and reply (No or Yes) run in turn, each with
    // a fresh tool, folder and window.
    void aRunIsStoppedFromTheButtonOrEscapeAfterTheCurrentImage() {
        for (const bool escape : {false, true}) {
            for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
                writeWaitingTool();
                messages.shown.clear();
                messages.answer = answer;
                QTemporaryDir sources;
                auto form = makeRunningForm(sources);
                auto* start = child<QWidget>(*form, "PushButton2");
                QTest::mouseClick(start, Qt::LeftButton);
                // The first image call is blocked on the release file, so the stop request arrives
                // while one image is under way.
                QTRY_COMPARE(imageCalls(), 1); // image 1 waits
                if (escape) {
                    form->activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(form.get()));
                    QTest::keyClick(form.get(), Qt::Key_Escape);
                } else {
                    QTest::mouseClick(start, Qt::LeftButton);
                }
                // The question is asked at once, before the current image ends.
                QCOMPARE(messages.shown.size(), 1);
                QCOMPARE(messages.shown[0].text,
                         QString("Stop extracting after the current image?"));
                release();
                QTRY_VERIFY(!form->extraction().isExtracting());
                QCOMPARE(messages.shown.size(), 2);
                // Yes ends the run after that single image, so it reports 1 of 2 files; No lets
                // all 6 image calls run.
                if (answer == MessageAnswer::Yes) {
                    QCOMPARE(imageCalls(), 1);
                    QCOMPARE(messages.shown[1].text,
                             QString("Stopped.\r\nExtracting was stopped after 1 of 2 files.\r\n"
                                     "1 image written next to each file."));
                } else {
                    QCOMPARE(imageCalls(), 6);
                    QCOMPARE(messages.shown[1].text,
                             QString("Done.\r\n6 images written next to each file."));
                }
            }
        }
    }

    // While the stop question is open the call under way ends, but no new one
    // starts and the run does not end under it: No goes on, Yes stops (a run
    // with nothing left is simply done), and closing the window meanwhile ends
    // the run as it always did.
    void theStopQuestionHoldsTheRunUntilItIsAnswered() {
        // No and Yes come from the reply; the close case replies Yes but closes the window from
        // inside the question before the reply counts. The one-file case with id 1 has nothing
        // left after its only call, so Yes still ends in "Done.".
        enum class Then { No, Yes, YesAfterTheLastCall, CloseTheWindow };
        struct Case {
            Then then;
            int files;
            const char* ids;
            int calls;           // image calls
            const char* closing; // nullptr: none
        } cases[] = {
            {Then::No, 2, "1, 2, 3", 6, "Done.\r\n6 images written next to each file."},
            {Then::Yes, 2, "1, 2, 3", 1,
             "Stopped.\r\nExtracting was stopped after 1 of 2 files.\r\n"
             "1 image written next to each file."},
            {Then::YesAfterTheLastCall, 1, "1", 1, "Done.\r\n1 image written next to each file."},
            {Then::CloseTheWindow, 2, "1, 2, 3", 1, nullptr},
        };
        for (const Case& c : cases) {
            writeWaitingTool(c.ids);
            messages.shown.clear();
            ended = false;
            messages.answer = c.then == Then::No ? MessageAnswer::No : MessageAnswer::Yes;
            QTemporaryDir sources;
            auto form = makeRunningForm(sources, c.files);
            auto* start = child<QWidget>(*form, "PushButton2");
            QTest::mouseClick(start, Qt::LeftButton);
            QTRY_COMPARE(imageCalls(), 1); // image 1 waits
            const QString runFolder = form->extraction().runFolder();
            int callsWhileOpen = -1;
            qsizetype messagesWhileOpen = -1;
            bool extractingWhileOpen = false;
            // This runs while the stop question is open, inside the click that asked it, so the
            // checks below see the run as it stands under the open question.
            messages.whileShown = [&](const RecordingMessages::Shown& shown) {
                if (shown.text != ExtractionRun::stopQuestion()) {
                    return;
                }
                // After release the blocked call writes a_1.jpg and exits. Waiting for both the
                // file and zero children shows that the call ended and that no next call began.
                release(); // the call under way writes its image and ends
                QTRY_VERIFY(QFileInfo::exists(sources.filePath("a_1.jpg")) &&
                            ChildProcesses::running() == 0);
                callsWhileOpen = imageCalls();
                messagesWhileOpen = messages.shown.size();
                extractingWhileOpen = form->extraction().isExtracting();
                // Closing from inside the question ends the run as any closing does: ended is set,
                // the run folder is removed, and no closing message follows.
                if (c.then == Then::CloseTheWindow) {
                    form->close();
                }
            };
            QTest::mouseClick(start, Qt::LeftButton);
            // Cleared so boxes shown after this point are no longer intercepted.
            messages.whileShown = nullptr;
            QCOMPARE(callsWhileOpen, 1);
            QCOMPARE(messagesWhileOpen, 1);
            QVERIFY(extractingWhileOpen);
            QTRY_VERIFY(!form->extraction().isExtracting());
            QCOMPARE(imageCalls(), c.calls);
            if (c.closing) {
                QCOMPARE(messages.shown.size(), 2);
                QCOMPARE(messages.shown[1].text, QString(c.closing));
            } else {
                QVERIFY(ended);
                QCOMPARE(messages.shown.size(), 1);
                QVERIFY(!QFileInfo::exists(runFolder));
            }
        }
    }

    // Calls never wait here because release comes first. The help box is held open in a nested
    // loop until all 8 calls have been logged, with a 20 s limit, so the run is shown to go on
    // while that box is open.
    void helpOpenedDuringARunDoesNotHoldTheCalls() {
        writeWaitingTool();
        release();
        QTemporaryDir sources;
        auto form = makeRunningForm(sources);
        int callsWhileHelpWasOpen = -1;
        messages.whileShown = [&](const RecordingMessages::Shown& shown) {
            if (!shown.text.startsWith("Software works with SWF files")) {
                return;
            }
            // The help box stays open until every call has run, or 20 s.
            QEventLoop open;
            QTimer poll;
            connect(&poll, &QTimer::timeout, &open, [&] {
                if (toolCalls() == 8) {
                    open.quit();
                }
            });
            poll.start(5);
            QTimer::singleShot(20000, &open, &QEventLoop::quit);
            open.exec();
            callsWhileHelpWasOpen = toolCalls();
        };
        QTest::mouseClick(child<QWidget>(*form, "PushButton2"), Qt::LeftButton);
        // Help is clicked after Start has returned, so its box opens while the run is under way.
        QTest::mouseClick(child<QWidget>(*form, "PushButton7"), Qt::LeftButton);
        messages.whileShown = nullptr;
        QCOMPARE(callsWhileHelpWasOpen, 8);
        QTRY_VERIFY(!form->extraction().isExtracting());
        QCOMPARE(messages.shown.last().text,
                 QString("Done.\r\n6 images written next to each file."));
    }

    // Closing while an image call is blocked ends the program, removes the run's folder, leaves no
    // child process running and shows no message.
    void closingDuringARunEndsItsCallAndRemovesItsFolder() {
        writeWaitingTool();
        QTemporaryDir sources;
        auto form = makeRunningForm(sources);
        QTest::mouseClick(child<QWidget>(*form, "PushButton2"), Qt::LeftButton);
        QTRY_COMPARE(imageCalls(), 1);
        const QString folder = form->extraction().runFolder();
        QVERIFY(!folder.isEmpty());
        QVERIFY(QFileInfo(folder).isDir());
        form->close();
        QVERIFY(ended);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(ChildProcesses::running(), 0);
        QVERIFY(messages.shown.isEmpty());
    }

    // A chosen folder the run cannot use is refused in plain words that name
    // it; a missing one (the default desktop folder or any other) is offered
    // to be made; a leading "~" is the home folder, as in file dialogs.
    void aBadDestinationIsRefusedInPlainWordsAndAMissingOneOfferedToBeMade() {
        // Each case types a path into Text1 and starts a one-file run. A missing folder is offered
        // to be made; a file, an empty text or a relative path is refused without asking.
        // "~/pictures" exists and is only expanded, so there is no question.
        QTemporaryDir scratch;
        QFile plain(scratch.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString home = QDir::homePath();
        QVERIFY(QDir().mkpath(home + "/pictures"));
        const QString question = "The folder %1 does not exist. Create it?";
        const QString done = "Done.\r\n3 images written to %1/.";
        struct Case {
            QString typed;        // into Text1; "%s" stands for the scratch folder
            QString folder;       // what the run makes of it ("%s" as above)
            MessageAnswer answer; // to the question
            QStringList texts;    // the messages, with %1 for the folder
            bool made;            // the folder exists afterwards
        } cases[] = {
            {"%s/Desktop", "%s/Desktop", MessageAnswer::Yes, {question, done}, true},
            {"%s/Schreibtisch", "%s/Schreibtisch", MessageAnswer::No, {question}, false},
            {"%s/elsewhere/below",
             "%s/elsewhere/below",
             MessageAnswer::Yes,
             {question, done},
             true},
            {"%s/plain/Desktop",
             "%s/plain/Desktop",
             MessageAnswer::Yes,
             {question, "The folder %1 could not be created: Not a directory."},
             false},
            {"%s/plain",
             "%s/plain",
             MessageAnswer::Yes,
             {"%1 is a file, not a folder. Please select a folder."},
             false},
            {"", "", MessageAnswer::Yes, {"Please choose a folder for the images."}, false},
            {"relative/folder",
             "relative/folder",
             MessageAnswer::Yes,
             {"Folder does not exist. Please select another folder.\r\n\r\n%1"},
             false},
            {"~/pictures", home + "/pictures", MessageAnswer::Yes, {done}, true},
            {"~/pictures/new", home + "/pictures/new", MessageAnswer::Yes, {question, done}, true},
        };
        for (const Case& c : cases) {
            init();
            writeWaitingTool("1, 2, 3");
            release();
            messages.answer = c.answer;
            auto form = makeForm();
            // The scratch folder replaces %s in both the typed text and the expected folder.
            const QString typed = QString(c.typed).replace("%s", scratch.path());
            const QString folder = QString(c.folder).replace("%s", scratch.path());
            child<QLineEdit>(*form, "Text1")->setText(typed);
            form->jobs().append(scratch.filePath("a.swf"));
            QTest::mouseClick(child<QWidget>(*form, "PushButton2"), Qt::LeftButton);
            QTRY_VERIFY(!form->extraction().isExtracting());
            QStringList texts;
            for (const RecordingMessages::Shown& shown : messages.shown) {
                texts << shown.text;
            }
            QStringList expected;
            for (const QString& text : c.texts) {
                expected << QString(text).replace("%1", folder);
            }
            QCOMPARE(texts, expected);
            // The first box's buttons follow its text: the create question gets Yes and No, the
            // done message gets OK and Open Folder, and any refusal gets OK alone.
            QCOMPARE(messages.shown[0].buttons, c.texts[0] == question ? MessageButtons::YesNo
                                                : c.texts[0] == done ? MessageButtons::OkOpenFolder
                                                                     : MessageButtons::Ok);
            QCOMPARE(QFileInfo(folder).isDir(), c.made);
            // The stored text stays as typed, so "~/pictures" is saved with its tilde.
            QCOMPARE(settings.read("Text1", "-"), typed); // the setting keeps the text as typed
        }
        // The relative case must not create a folder in the process's working directory.
        QVERIFY(!QFileInfo::exists("relative")); // nothing made where the program runs
    }

    // A long run that ends while the window is not active is told to the
    // desktop, with the closing message's first line; one the user stopped is not.
    void aLongRunEndingUnseenIsToldToTheDesktop() {
        // Notifying depends on who is active: another window, this window, or a dialog owned by
        // this window, which counts as the window itself.
        enum class InFront { Elsewhere, TheWindow, ADialogOfTheWindow };
        struct Case {
            qint64 took;
            InFront inFront;
            QStringList sent;
            bool stopped = false;
        } cases[] = {
            {10001, InFront::Elsewhere, {"Done.|6 images written next to each file."}},
            {10000, InFront::Elsewhere, {}},
            {60000, InFront::TheWindow, {}},
            {60000, InFront::ADialogOfTheWindow, {}},
            {60000, InFront::Elsewhere, {}, true},
        };
        QWidget elsewhere;
        for (const Case& c : cases) {
            init();
            writeWaitingTool();
            QTemporaryDir sources;
            auto form = makeRunningForm(sources);
            // Parented to the form so that it counts as one of the window's own dialogs when it is
            // active.
            QDialog dialog(form.get());
            QWidget* active = c.inFront == InFront::Elsewhere   ? &elsewhere
                              : c.inFront == InFront::TheWindow ? static_cast<QWidget*>(form.get())
                                                                : &dialog;
            active->show();
            active->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(active));
            QTest::mouseClick(child<QWidget>(*form, "PushButton2"), Qt::LeftButton);
            if (c.stopped) {
                messages.answer = MessageAnswer::Yes;
                QTRY_COMPARE(imageCalls(), 1);
                // Yes to the stop question ends the run early, and a stopped run sends nothing
                // even when long and unseen.
                form->extraction().askToStop();
            }
            // Set before release so the run's end reads this length. 10001 ms is told to the
            // desktop and 10000 is not, so only lengths above 10000 count.
            now = c.took;
            release();
            QTRY_VERIFY(!form->extraction().isExtracting());
            QCOMPARE(notifier.sent, c.sent);
        }
    }

    // The real notifier: the freedesktop call on a bus of the test's own, and
    // nothing at all without a bus.
    void theNotifierCallsTheDesktopsNotificationService() {
        // A bus at a path that does not exist: notify must return quietly.
        FreedesktopNotifier(QDBusConnection::connectToBus("unix:path=/nonexistent", "none"))
            .notify("Done.", "no bus: nothing happens");

        // The rest needs a private dbus-daemon; without one the slot is skipped instead of
        // failing.
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) {
            QSKIP("dbus-daemon is not installed");
        }
        QTemporaryDir scratch;
        QFile config(scratch.filePath("bus.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // A session-type bus listening on a socket in the scratch folder, with a policy that lets
        // any connection send anywhere and own any name, so the fake can take the notification
        // service's name.
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                     "busconfig.dtd\"><busconfig><type>session</type><listen>unix:path=" +
                     scratch.filePath("bus").toUtf8() +
                     "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        config.close();
        QProcess bus;
        // --print-address makes the daemon print its address on the first line, which is read once
        // output is ready, waiting at most 10 s.
        bus.start(daemon, {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
        QVERIFY(bus.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        {
            // Two separately named connections, so the notifier's call really crosses the bus to
            // the fake.
            QDBusConnection service = QDBusConnection::connectToBus(address, "service");
            FakeNotifications fake;
            QVERIFY(service.registerService("org.freedesktop.Notifications"));
            QVERIFY(service.registerObject("/org/freedesktop/Notifications", &fake,
                                           QDBusConnection::ExportAllSlots));
            FreedesktopNotifier(QDBusConnection::connectToBus(address, "program"))
                .notify("Done.", "3 images written to /out/.");
            // QTRY because the call reaches the fake only once events have been processed.
            QTRY_COMPARE(fake.calls,
                         QStringList{"Pictavon|0|pictavon|Done.|3 images written to /out/.|0|"
                                     "pictavon|-1"});
        }
        // The fake goes away at the end of the block before both named connections are dropped and
        // the daemon is killed.
        QDBusConnection::disconnectFromBus("service");
        QDBusConnection::disconnectFromBus("program");
        bus.kill();
        bus.waitForFinished();
    }

    // An empty list shows nothing. Two missing paths give one warning that lists them, joined by
    // CR LF, in the order given.
    void failuresAroundTheRunAreSaid() {
        auto form = makeForm();
        // Paths given on the command line that name nothing: one message.
        form->reportMissingStartPaths({});
        QVERIFY(messages.shown.isEmpty());
        form->reportMissingStartPaths({"/no/such.swf", "gone"});
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].text,
                 QString("These files or folders were not found and were not added:\r\n"
                         "/no/such.swf\r\ngone"));
        QCOMPARE(messages.shown[0].icon, MessageIcon::Warning);

        // "Load Samples", Yes, and nothing to show folders with.
        messages.shown.clear();
        messages.answer = MessageAnswer::Yes;
        // Yes opens the Samples folder through openFolder; since that fails, a second message
        // follows the question and names the folder with its trailing slash.
        folderOpenerWorks = false;
        QTest::mouseClick(child<QWidget>(*form, "PushButton6"), Qt::LeftButton);
        const QString samples = programDir.filePath("Samples") + "/";
        QCOMPARE(foldersOpened, QStringList{samples});
        QCOMPARE(messages.shown.size(), 2);
        QCOMPARE(messages.shown[1].text,
                 "The folder " + samples +
                     " could not be opened: no program to show folders is set up on this "
                     "computer.");
    }

    // The run's error reports name the handler of "Start Extracting", as the
    // window hands it to the run.
    void aFailureInTheRunIsReportedUnderItsHandlersName() {
        // Starting with an empty list shows "No files added."; throwing from inside that box sends
        // the error up through the click handler, which reports it as an application error naming
        // PushButton2_Click and leaves no run going.
        auto form = makeForm();
        messages.whileShown = [](const RecordingMessages::Shown& shown) {
            if (shown.text == "No files added.") {
                throw RuntimeError(7, "Out of memory");
            }
        };
        QTest::mouseClick(child<QWidget>(*form, "PushButton2"), Qt::LeftButton);
        messages.whileShown = nullptr;
        QCOMPARE(messages.shown.size(), 2);
        QCOMPARE(messages.shown[1].title, QString("Application Error"));
        QVERIFY2(messages.shown[1].text.startsWith(
                     "Out of memory\r\nin Tessaldi2021/08/31.Form1.PushButton2_Click at line 270"
                     "\r\rPlease email screenshot"),
                 qPrintable(messages.shown[1].text));
        QVERIFY(!form->extraction().isExtracting());
    }

    // Help shows one box titled with the program's name.
    void helpShowsTheHelpText() {
        auto form = makeForm();
        QTest::mouseClick(child<QWidget>(*form, "PushButton7"), Qt::LeftButton);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].title, QString("Pictavon"));
        QVERIFY(messages.shown[0].text.startsWith("Software works with SWF files"));
    }

    // A timer closes the window 200 ms into a call of the fake tool that waits for a file never
    // created. Closing has to end that child and the program, and the callback then ends the local
    // loop; the 20 s timer only guards against waiting for ever.
    void closingDuringAWaitEndsTheChildAndTheProgram() {
        auto form = makeForm();
        form->show();
        QTemporaryDir scratch;
        // A child that would wait for ever; the window is closed while it runs.
        QTimer::singleShot(200, form.get(), [&] { form->close(); });
        const ToolCommand waiting{PICTAVON_FAKE_TOOL, {"--wait-for", scratch.filePath("never")}};
        QEventLoop wait;
        const auto call = ShellAndWait(waiting, 0, nullptr, {}, 0, 1, {},
                                       [&](int32_t, const CallEnd&) { wait.quit(); });
        QTimer::singleShot(20000, &wait, &QEventLoop::quit); // never for ever
        wait.exec();
        QVERIFY(ended);
        QCOMPARE(ChildProcesses::running(), 0);
    }
};

// Hands Form1Test to the project's test main macro; the .moc include that follows supplies
// meta-object code for the Q_OBJECT classes defined in this file.
PICTAVON_QTEST_MAIN(Form1Test)
#include "Form1Test.moc"
