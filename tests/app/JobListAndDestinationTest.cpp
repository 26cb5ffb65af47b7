// The job list's commands and the output destination, through the window.
#include "ExtractionRun.h"
#include "FormFixture.h"
#include "JobListModel.h"
#include "JobListView.h"
#include "QtDialogs.h"
#include "QtTestMain.h"
#include "StandInTool.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

using namespace pictavon;
using test::FormFixture;

// Qt Test cases that drive the main window through its widgets and check the job list and the
// output destination controls. Most slots build a fresh FormFixture, which supplies scripted
// dialogs, recorded message boxes and a settings store that each slot reads back, so no state
// carries over between slots. A few slots instead build Form1 from a Form1Environment, either to
// use Qt's real file dialogs or to start a second window on the same saved settings. JobListModel
// rows are numbered from 1 in rowText and the checks here, while Qt model indexes start at 0,
// hence the recurring row - 1.
class JobListAndDestinationTest : public QObject {
    Q_OBJECT

    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

private slots:
    // Each step acts and then reads the settings back with "-" as the fallback, so a key that was
    // never written fails the comparison instead of passing silently.
    void destinationChangesAreSavedAtOnce() {
        FormFixture f;
        auto* option1 = f.child<QRadioButton>("Option1");
        auto* option2 = f.child<QRadioButton>("Option2");
        auto* frame1 = f.child<QWidget>("Frame1");
        auto* text1 = f.child<QLineEdit>("Text1");
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));

        // Steps run in order, and each one starts from the state the previous step left. The
        // second step re-chooses Option1 after the first chose Option2, and Frame1 is expected to
        // be enabled only while Option1 is chosen.
        struct Step {
            const char* what;
            std::function<void()> act;
            const char *option1, *option2, *text1;
            bool frameEnabled;
        } steps[] = {
            {"choose beside the original", [&] { click(option2); }, "False", "True",
             "/home/someone/Desktop/", false},
            {"choose the folder again", [&] { click(option1); }, "True", "False",
             "/home/someone/Desktop/", true},
            {"type a folder",
             [&] {
                 // Clearing first leaves only the typed text in the box; the fourth step shows
                 // that clearing alone already saves an empty string.
                 text1->clear();
                 QTest::keyClicks(text1, "/tmp/x");
             },
             "True", "False", "/tmp/x", true},
            {"empty the box", [&] { text1->clear(); }, "True", "False", "", true},
        };
        for (const Step& s : steps) {
            s.act();
            QCOMPARE(f.settings.read("Option1", "-"), QString(s.option1));
            QCOMPARE(f.settings.read("Option2", "-"), QString(s.option2));
            QCOMPARE(f.settings.read("Text1", "-"), QString(s.text1));
            QCOMPARE(frame1->isEnabled(), s.frameEnabled);
        }
        // Every keystroke is written.
        QTest::keyClicks(text1, "/a");
        // The value is read right after the keys are sent, with no wait, so the save has to happen
        // while each key event is handled.
        QCOMPARE(f.settings.read("Text1", "-"), QString("/a"));
    }

    void folderButtonPicksTheFolderAndRemembersIt() {
        FormFixture f;
        auto* text1 = f.child<QLineEdit>("Text1");
        auto* button = f.child<QWidget>("PushButton5");
        // One answer is used per click, in order: a folder, an empty answer that counts as
        // cancelling, then the root folder.
        f.dialogs.folderAnswers = {"/data/pictures", "", "/"};
        click(button);
        // The box gets a trailing separator ("/data/pictures" becomes "/data/pictures/"), but
        // LastFolderDot keeps the folder without it.
        QCOMPARE(text1->text(), QString("/data/pictures/"));
        QCOMPARE(f.settings.read("Text1", "-"), QString("/data/pictures/"));
        QCOMPARE(f.settings.read("LastFolderDot", "-"), QString("/data/pictures"));
        click(button); // cancelled: nothing changes
        QCOMPARE(text1->text(), QString("/data/pictures/"));
        // The pointer must be back to default even when the picker was cancelled.
        QCOMPARE(f.form->pointer(), Form1::Pointer::Default);
        click(button); // the root folder
        // The root "/" already ends in a separator, so none is added.
        QCOMPARE(text1->text(), QString("/"));
        // Each record is kind|prompt|start folder. The first start is empty, and later starts are
        // the last folder chosen; the cancelled click did not move it, so the third start is still
        // /data/pictures.
        QCOMPARE(f.dialogs.asked, (QStringList{"folder|Please select folder:|",
                                               "folder|Please select folder:|/data/pictures",
                                               "folder|Please select folder:|/data/pictures"}));
    }

    void aFailingDialogIsReportedUnderItsHandlersName() {
        // Only the PushButton1 report ends with this support suffix; the two folder-button reports
        // end at the handler name.
        const QString email =
            "\r\rPlease email screenshot of this message to " + defaultSupportAddress();
        struct Case {
            const char* button;
            QString report;
        } cases[] = {
            {"PushButton1",
             "Path not found\r\nin Tessaldi2021/08/31.Form1.PushButton1_Click at line 108" + email},
            {"PushButton4", "Path not found\r\nin Tessaldi2021/08/31.Form1.PushButton4_Click at "
                            "line 100"},
            {"PushButton5", "Path not found\r\nin Tessaldi2021/08/31.Form1.PushButton5_Click at "
                            "line 100"},
        };
        for (const Case& c : cases) {
            // A new fixture per case, so the message and job counts below start from zero.
            FormFixture f;
            // failWith makes the scripted dialog fail with this text instead of answering.
            f.dialogs.failWith = "Path not found";
            click(f.child<QWidget>(c.button));
            QCOMPARE(f.messages.shown.size(), 1);
            QCOMPARE(f.messages.shown[0].title, QString("Application Error"));
            QCOMPARE(f.messages.shown[0].text, c.report);
            // The handler went on and found nothing chosen.
            QCOMPARE(f.form->jobs().count(), 0);
            // The pointer is expected back to default even after the error path.
            QCOMPARE(f.form->pointer(), Form1::Pointer::Default);
        }
    }

    void textBoxSelectsEverythingWhenItGetsTheFocus() {
        FormFixture f;
        auto* text1 = f.child<QLineEdit>("Text1");
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        // Focus goes elsewhere first, so that giving Text1 focus is a real focus change.
        f.child<QWidget>("Option1")->setFocus();
        text1->setFocus(Qt::TabFocusReason);
        // QTRY retries, which allows the selection to be applied after the focus event itself has
        // been handled.
        QTRY_COMPARE(text1->selectedText(), text1->text());
    }

    // After a run each row shows how its file fared: an icon and, under the
    // path, the reason in its tooltip. A moved row keeps its mark; adding or
    // removing rows, or the next run, clears them.
    void rowsShowHowTheirFilesFaredUntilTheListChanges() {
        // The model is checked on its own, with no window.
        JobListModel jobs;
        jobs.appendRows({"/a.swf", "/b.swf", "/c.swf"});
        // Only two of the three paths get a status, so /c.swf stands for a row with no result.
        jobs.setStatuses({{"/a.swf", RowStatus::Written, "2 images written"},
                          {"/b.swf", RowStatus::Failed, "Nothing extracted: the file is empty"}});
        // Converts the 1-based row used here into Qt's 0-based index.
        const auto icon = [&](int row) {
            return jobs.data(jobs.index(row - 1), Qt::DecorationRole).value<QIcon>();
        };
        const auto tip = [&](int row) {
            return jobs.data(jobs.index(row - 1), Qt::ToolTipRole).toString();
        };
        QVERIFY(!icon(1).isNull());
        QVERIFY(!icon(2).isNull());
        // Different cache keys show that Written and Failed rows show different icons.
        QVERIFY(icon(1).cacheKey() != icon(2).cacheKey());
        QVERIFY(icon(3).isNull());
        // The tooltip is the path, a newline, then the reason; a row without a status shows only
        // its path.
        QCOMPARE(tip(2), QString("/b.swf\nNothing extracted: the file is empty"));
        QCOMPARE(tip(3), QString("/c.swf"));

        // After the exchange, row 1 shows /b.swf's failure, so a mark follows the path text and
        // not the row position.
        jobs.setRowText(1, "/b.swf"); // rows exchanged by dragging
        jobs.setRowText(2, "/a.swf");
        QCOMPARE(tip(1), QString("/b.swf\nNothing extracted: the file is empty"));
        QCOMPARE(tip(2), QString("/a.swf\n2 images written"));

        // Appending any row clears every mark, including ones already moved.
        jobs.append("/d.swf");
        QVERIFY(icon(1).isNull());
        QCOMPARE(tip(1), QString("/b.swf"));

        jobs.setStatuses({{"/a.swf", RowStatus::Partly, "1 image written"}});
        // Removing /d.swf clears the status set just before it, leaving row 2 unmarked.
        jobs.removeRowAt(4);
        QVERIFY(icon(2).isNull());
        jobs.setStatuses({{"/a.swf", RowStatus::Partly, "1 image written"}});
        jobs.clearStatuses();
        QVERIFY(icon(2).isNull());
    }

    // The end of a run marks every row in one change of the list, however many
    // files it did: a change per file would have the list look at every row
    // once per file.
    void theEndOfARunMarksEveryRowInOneChange() {
        QTemporaryDir toolFolder;
        QVERIFY(
            !test::writeStandInTool(toolFolder.filePath("swfextract"), "exit $done\n").isEmpty());
        FormFixture f(toolFolder.path());
        // Option2 puts output beside each original file, as the destination test's first step
        // shows.
        click(f.child<QRadioButton>("Option2"));
        QStringList files;
        for (int i = 0; i < 40; ++i) {
            files << toolFolder.filePath(QString("%1.swf").arg(i));
        }
        f.form->jobs().appendRows(files);
        // The spy is attached after the rows are added, so only changes made by the run are
        // counted.
        QSignalSpy changes(&f.form->jobs(), &QAbstractItemModel::dataChanged);
        click(f.child<QWidget>("PushButton2"));
        // Waits up to 20 seconds for the 40-file run to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!f.form->extraction().isExtracting(), 20000);
        int marks = 0;
        for (const QList<QVariant>& change : changes) {
            // The third dataChanged argument is the list of roles; only changes that include the
            // tooltip role count as marking.
            marks += change.at(2).value<QList<int>>().contains(Qt::ToolTipRole) ? 1 : 0;
        }
        // With 40 files this expects one marking change, not 40.
        QCOMPARE(marks, 1);
        for (int row = 1; row <= files.size(); ++row) {
            QCOMPARE(f.form->jobs().data(f.form->jobs().index(row - 1), Qt::ToolTipRole).toString(),
                     files[row - 1] + "\nNothing to extract: it holds no pictures");
        }
    }

    // The column header spans the list, with rows or without, with or without
    // the vertical scroll bar; the user may widen the column past the list,
    // not narrow it below.
    void theListsHeaderSpansTheList() {
        FormFixture f;
        auto* view = f.child<JobListView>("ListView1");
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        // Both the column and the header must match the viewport width exactly.
        const auto spans = [&] {
            return view->columnWidth(0) == view->viewport()->width() &&
                   view->header()->length() == view->viewport()->width();
        };
        // QTRY allows the layout to settle after the window is shown.
        QTRY_VERIFY(spans());
        QStringList many;
        for (int i = 0; i < 100; ++i) {
            many << QString("/x/%1.swf").arg(i);
        }
        f.form->jobs().appendRows(many);
        // A hundred rows force the vertical bar, which narrows the viewport, so the header must
        // shrink to fit it again.
        QTRY_VERIFY(view->verticalScrollBar()->isVisible());
        QTRY_VERIFY(spans());
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        // Widening past the viewport is kept as set.
        view->header()->resizeSection(0, 900); // as dragging the divider does
        QCOMPARE(view->columnWidth(0), 900);
        // A narrower width is not kept; the column goes back to the viewport width.
        view->header()->resizeSection(0, 100);
        QVERIFY(spans());
    }

    void removalIsRefusedWhileBusy() {
        FormFixture f;
        auto* view = f.child<JobListView>("ListView1");
        JobListModel& jobs = f.form->jobs();
        for (const char* path : {"/a.swf", "/b.swf", "/c.swf"}) {
            jobs.append(path);
        }
        // Row 2 is /b.swf, the row later removed by Shift+Delete.
        view->selectRow(2);
        f.form->showBusy();
        // While busy, neither the Delete key nor PushButton3 may remove anything.
        QTest::keyClick(view, Qt::Key_Delete);
        click(f.child<QWidget>("PushButton3"));
        QCOMPARE(jobs.count(), 3);

        f.form->showDefault();
        QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(jobs.count(), 2);
        QCOMPARE(jobs.rowText(1), QString("/a.swf"));
        QCOMPARE(jobs.rowText(2), QString("/c.swf"));

        // index(1) is 0-based, so this double-clicks the second row, /c.swf.
        const QRect second = view->visualRect(jobs.index(1));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(jobs.count(), 1);
        QCOMPARE(jobs.rowText(1), QString("/a.swf"));

        // PushButton3 clears the whole list at once.
        click(f.child<QWidget>("PushButton3"));
        QCOMPARE(jobs.count(), 0);
        QTest::keyClick(view, Qt::Key_Delete); // an empty list: nothing happens
        QVERIFY(f.messages.shown.isEmpty());
    }

    // Ctrl+Z puts back, at its place, what the last removal or clear took away,
    // one step back at a time; never while busy, and not while typing a folder.
    void ctrlZPutsBackTheLastRemovalsAtTheirPlace() {
        FormFixture f;
        auto* view = f.child<JobListView>("ListView1");
        auto* text1 = f.child<QLineEdit>("Text1");
        JobListModel& jobs = f.form->jobs();
        f.form->show();
        // The window must be active so that key clicks reach the focused widget.
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
        const auto rows = [&] {
            QStringList texts;
            for (int row = 1; row <= jobs.count(); ++row) {
                texts << jobs.rowText(row);
            }
            return texts.join(' ');
        };
        const auto undo = [&] {
            // Ctrl+Z goes to whatever has focus, or to the form when nothing does, as a user's key
            // press would.
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : f.form.get(), Qt::Key_Z, Qt::ControlModifier);
        };
        jobs.appendRows({"r1", "r2", "r3", "r4"});
        view->setFocus();
        view->selectRow(2);
        // Trace: deleting r2 leaves r1 r3 r4, the double-click removes r3, and the clear empties
        // the list. The steps then undo these in reverse order.
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                           view->visualRect(jobs.index(1)).center()); // r3
        click(f.child<QWidget>("PushButton3"));
        QCOMPARE(rows(), QString());

        struct Step {
            std::function<void()> act;
            const char* rows;
        } steps[] = {
            {undo, "r1 r4"},
            {[&] { f.form->showBusy(); }, "r1 r4"},
            {undo, "r1 r4"}, // refused while busy
            {[&] { f.form->showDefault(); }, "r1 r4"},
            {undo, "r1 r3 r4"},
            {[&] { jobs.append("r5"); }, "r1 r3 r4 r5"},
            {undo, "r1 r2 r3 r4 r5"},
            {undo, "r1 r2 r3 r4 r5"}, // nothing left to undo
        };
        for (const Step& step : steps) {
            step.act();
            QCOMPARE(rows(), QString(step.rows));
        }
        // The row put back last, r2, is left selected.
        QCOMPARE(view->selectedRow(), 2);

        // In the folder box Ctrl+Z undoes the typing and leaves the list alone.
        view->selectRow(1);
        // r1 is removed here, so the list must show it still missing after the Ctrl+Z below.
        QTest::keyClick(view, Qt::Key_Delete);
        text1->setFocus();
        // Moves the cursor to the end without selecting, so the typed x is appended.
        text1->end(false);
        QTest::keyClicks(text1, "x");
        undo();
        QCOMPARE(text1->text(), QString("/home/someone/Desktop/"));
        QCOMPARE(rows(), QString("r2 r3 r4 r5"));
    }

    void addFilesAppendsWhatTheDialogReturns() {
        FormFixture f;
        JobListModel& jobs = f.form->jobs();
        auto* add = f.child<QWidget>("PushButton1");
        // An empty answer stands for a cancelled dialog, which adds nothing.
        f.dialogs.fileAnswers = {{},
                                 {"/media//a.swf"},
                                 {"/media/x.swf", "/media/y.swf"},
                                 {"/z.swf", "/w.swf"},
                                 {"/media//a.swf"}};
        for (int i = 0; i < 5; ++i) {
            click(add);
        }
        // 0 + 1 + 2 + 2 + 1 gives 6; the same file added twice becomes two rows.
        QCOMPARE(jobs.count(), 6);
        // One file or several: each row shows single separators.
        const QStringList expected = {"/media/a.swf", "/media/x.swf", "/media/y.swf",
                                      "/z.swf",       "/w.swf",       "/media/a.swf"};
        for (int row = 1; row <= 6; ++row) {
            QCOMPARE(jobs.rowText(row), expected[row - 1]);
        }
        // The first request has no start folder.
        QCOMPARE(f.dialogs.asked.first(),
                 QString("files|Add File(s) - Use Ctrl & Shift to select multiple files|SWF Files "
                         "(*.swf)|"));
        QVERIFY(f.messages.shown.isEmpty());
    }

    // "Add SWF File(s)" opens where the last file was added, also once the
    // program is started again; the folder pickers keep their own start folders.
    void addFilesOpensWhereTheLastFileWasAdded() {
        FormFixture f;
        auto* add = f.child<QWidget>("PushButton1");
        // Four clicks are made with three answers; the fourth click is there to see the start
        // folder left by the third.
        f.dialogs.fileAnswers = {{"/media/games/a.swf"}, {}, {"/x//y/b.swf", "/x/y/c.swf"}};
        for (int i = 0; i < 4; ++i) {
            click(add);
        }
        QStringList starts;
        for (const QString& asked : f.dialogs.asked) {
            // Field 3 of each record is the start folder.
            starts << asked.section('|', 3);
        }
        // The cancel keeps /media/games, and "/x//y/b.swf" leaves the folder /x/y with the doubled
        // separator removed.
        QCOMPARE(starts, (QStringList{"", "/media/games", "/media/games", "/x/y"}));
        QCOMPARE(f.settings.read("LastFileFolder", "-"), QString("/x/y"));

        // The second window shares the saved settings and messages but has its own dialogs, so its
        // requests are recorded apart.
        test::ScriptedDialogs dialogs; // the program started again
        Form1Environment environment;
        environment.settings = &f.settings;
        environment.messages = &f.messages;
        environment.dialogs = &dialogs;
        environment.desktopFolder = [] { return QStringLiteral("/home/someone/Desktop/"); };
        Form1 again(environment);
        again.Form_Load();
        dialogs.fileAnswers = {{"/a.swf"}};
        click(again.findChild<QWidget*>("PushButton1"));
        click(again.findChild<QWidget*>("PushButton1"));
        click(again.findChild<QWidget*>("PushButton5"));
        // The file dialog starts at the saved /x/y, then at "/" after /a.swf is added; the folder
        // picker starts empty because it keeps its own folder.
        QCOMPARE(dialogs.asked,
                 (QStringList{"files|Add File(s) - Use Ctrl & Shift to select multiple files|SWF "
                              "Files (*.swf)|/x/y",
                              "files|Add File(s) - Use Ctrl & Shift to select multiple files|SWF "
                              "Files (*.swf)|/",
                              "folder|Please select folder:|"}));

        // Qt's own dialog opens in that folder when it exists.
        QTemporaryDir folder;
        QtDialogs qtDialogs(&again);
        QString shown;
        // openFiles blocks in the dialog's own event loop, and this zero-delay timer runs inside
        // that loop, where the dialog is the active modal widget.
        QTimer::singleShot(0, &again, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                shown = dialog->directory().absolutePath();
                // Rejecting lets openFiles return, so the test can go on.
                dialog->reject();
            }
        });
        qtDialogs.openFiles("t", "SWF Files (*.swf)", folder.path());
        QCOMPARE(shown, folder.path());
    }

    // Qt's own file dialog, as the window opens it: several files selected,
    // one with a quotation mark in its name, all come back as rows.
    void everyFileSelectedInTheDialogBecomesARow() {
        QTemporaryDir folder;
        const QStringList names = {"a\"b.swf", "c.swf"};
        for (const QString& name : names) {
            // Opening for writing creates each file empty, so the dialog has two files to list.
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        test::RecordingMessages messages;
        UserSettings settings;
        Form1Environment environment;
        environment.settings = &settings;
        environment.messages = &messages;
        environment.desktopFolder = [] { return QStringLiteral("/home/someone/Desktop/"); };
        // No dialogs are given to the environment, so the window opens Qt's own dialog.
        Form1 form(environment); // Qt's dialogs
        form.Form_Load();
        form.show();
        QString nameBox;
        bool stayedOpen = false;
        QTimer::singleShot(0, &form, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setDirectory(folder.path());
            auto* view = dialog->findChild<QTreeView*>("treeView");
            QVERIFY(view && view->isVisible());
            // Waits until the dialog's file model lists both files before clicking rows.
            QVERIFY(
                QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 2; }));
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            for (int row = 0; row < 2; ++row) {
                const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
                // The second click holds Ctrl to add to the selection instead of replacing it.
                QTest::mouseClick(view->viewport(), Qt::LeftButton,
                                  row ? Qt::ControlModifier : Qt::NoModifier,
                                  view->visualRect(index).center());
            }
            nameBox = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
            // If the dialog is still open after 2 seconds, it is recorded and rejected so the
            // click below can return.
            if (!QTest::qWaitFor([&] { return !dialog->isVisible(); }, 2000)) {
                stayedOpen = true;
                dialog->reject();
            }
        });
        click(form.findChild<QWidget*>("PushButton1"));
        // The name box lists each name in quotation marks, with the name's own mark kept inside.
        QVERIFY(nameBox.contains("\"a\"b.swf\""));
        QVERIFY(!stayedOpen);
        QStringList rows;
        for (int row = 1; row <= form.jobs().count(); ++row) {
            rows << form.jobs().rowText(row);
        }
        // Sorted because the order in which the dialog returns files is not checked.
        rows.sort();
        QCOMPARE(rows, (QStringList{folder.filePath(names[0]), folder.filePath(names[1])}));
        QVERIFY(messages.shown.isEmpty());
    }

    void tooManyFilesAddsNothing() {
        FormFixture f;
        QStringList many;
        for (int i = 0; i < 1500; ++i) {
            // Each name is padded to five digits, giving 1500 long paths in one answer.
            many << QString("/media/long-file-name-number-%1.swf").arg(i, 5, 10, QChar('0'));
        }
        f.dialogs.fileAnswers = {many};
        click(f.child<QWidget>("PushButton1"));
        // The whole selection is refused: no rows are added and one message is shown.
        QCOMPARE(f.form->jobs().count(), 0);
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown[0].text,
                 QString("You've selected too many files to add.\r\rPlease try adding via the "
                         "\"Add All\" button."));
    }
};

PICTAVON_QTEST_MAIN(JobListAndDestinationTest)
#include "JobListAndDestinationTest.moc"
