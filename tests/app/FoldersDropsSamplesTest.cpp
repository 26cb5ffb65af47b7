// Filling and ordering the list through the window: "Add All", drops, dragging
// rows, and the sample files. The folder scan itself is tested in tests/folderscan.
#include "AddAllFiles.h"
#include "EngineFakes.h"
#include "FileDrops.h"
#include "FormFixture.h"
#include "JobListModel.h"
#include "JobListView.h"
#include "QtDialogs.h"
#include "QtTestMain.h"
#include "RowReordering.h"
#include "Samples.h"

#include <QDir>
#include <QInputDialog>
#include <QMimeData>
#include <QTimer>

using namespace pictavon;
using test::FormFixture;

namespace {

void touch(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

using test::Rows;

} // namespace

class FoldersDropsSamplesTest : public QObject {
    Q_OBJECT

    QTemporaryDir tree;
    QString root;

    // R: a.swf ~temp.swf notes.txt .hidden.swf B.SWF, and the folders
    // one/ (b.swf, deep/ c.swf, loop -> R), two/ (d.swf), café/ (e.swf),
    // what?/ (f.swf), bad<TAB>name/ (g.swf), .cache/ (h.swf)
    void makeTree() {
        root = tree.filePath("R");
        QDir r;
        for (const char* folder :
             {"R/one/deep", "R/two", "R/café", "R/what?", "R/bad\tname", "R/.cache"}) {
            QVERIFY(r.mkpath(tree.filePath(QString::fromUtf8(folder))));
        }
        for (const char* file :
             {"R/a.swf", "R/~temp.swf", "R/notes.txt", "R/.hidden.swf", "R/B.SWF", "R/one/b.swf",
              "R/one/deep/c.swf", "R/two/d.swf", "R/café/e.swf", "R/what?/f.swf",
              "R/bad\tname/g.swf", "R/.cache/h.swf"}) {
            touch(tree.filePath(QString::fromUtf8(file)));
        }
        QVERIFY(QFile::link(root, root + "/one/loop"));
    }

private slots:
    void initTestCase() { makeTree(); }

    // "Add All" and drops asked one after the other add their rows in that order,
    // whichever walk is quicker.
    void addAllAndDropsAddTheirRowsInTheOrderAsked() {
        FormFixture f;
        f.dialogs.textAnswers = {"swf"};
        f.dialogs.folderAnswers = {root};
        QTest::mouseClick(f.child<QWidget>("PushButton4"), Qt::LeftButton);
        f.form->addPaths({"/x/first.swf", root + "/two", "/x/last.swf"});
        QVERIFY(f.scansDone());
        QCOMPARE(f.form->pointer(), Form1::Pointer::Default);
        const QStringList rows = f.rows();
        QCOMPARE(rows.size(), 10);
        QCOMPARE(rows.mid(7), (QStringList{"/x/first.swf", root + "/two/d.swf", "/x/last.swf"}));
    }

    // Within a folder, files come in the order a file manager shows them, by a
    // drop as by "Add All" (tests/folderscan).
    void aDroppedFolderGivesItsFilesInNaturalOrder() {
        const QStringList natural = {"a.swf",      "B.swf",       "level1.swf",   "Level2.swf",
                                     "level9.swf", "level10.swf", "level010.swf", "z.swf"};
        QTemporaryDir scratch;
        const QString folder = scratch.filePath("F");
        QDir().mkpath(folder + "/sub");
        QStringList expected;
        for (const QString& name : natural) {
            touch(folder + "/" + name);
            expected << folder + "/" + name;
        }
        FormFixture f;
        f.form->addPaths({folder}); // a drop of the folder
        QVERIFY(f.scansDone());
        const QStringList rows = f.rows();
        QCOMPARE(rows, expected);
    }

    // Sub-folders come in the order their files do, by "Add All", a drop or the
    // command line alike; by the locale's rules where it has any.
    void subFoldersComeInNaturalOrder() {
        QTemporaryDir scratch;
        const QString folder = scratch.filePath("T");
        const QStringList created = {"d2", "Zed", "c", "D1", "d10", "a", "zebra", "Émile"};
        for (const QString& name : created) { // neither sorted nor sorted backwards
            QDir().mkpath(folder + "/" + name);
            touch(folder + "/" + name + "/x.swf");
        }
        struct Case {
            QLocale locale;
            QStringList order;
        } cases[] = {
            {QLocale(QLocale::French, QLocale::France),
             {"a", "c", "D1", "d2", "d10", "Émile", "zebra", "Zed"}},
            {QLocale::c(), {"a", "c", "D1", "d2", "d10", "zebra", "Zed", "Émile"}},
        };
        const QLocale original;
        for (const Case& c : cases) {
            QLocale::setDefault(c.locale);
            FormFixture f;
            f.form->addPaths({folder}); // a drop of the folder
            QVERIFY(f.scansDone());
            const QStringList rows = f.rows();
            QStringList expected;
            for (const QString& name : c.order) {
                expected << folder + "/" + name + "/x.swf";
            }
            QLocale::setDefault(original);
            QCOMPARE(rows, expected);
        }
    }

    void theExtensionPromptShowsItsTwoLineBreaks() {
        QWidget owner;
        QtDialogs dialogs(&owner);
        QString shown;
        QTimer::singleShot(0, &owner, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* input = qobject_cast<QInputDialog*>(widget)) {
                    shown = input->labelText();
                    input->reject();
                }
            }
        });
        QCOMPARE(dialogs.askText("t", extensionPrompt(), "swf"), QString());
        QCOMPARE(shown,
                 QString("Enter file extension to load:\n\n(* for all files, txt for all txt "
                         "files, doc for all doc files, etc.)"));
    }

    void addAllAsksForTheExtensionAndTheFolderAndRemembersThem() {
        FormFixture f;
        f.dialogs.textAnswers = {"swf", "", "txt"};
        f.dialogs.folderAnswers = {root, ""};
        auto* button = f.child<QWidget>("PushButton4");
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(f.scansDone());
        QCOMPARE(f.dialogs.asked[0],
                 "text|Pictavon|Enter file extension to load:\r\r(* for all files, txt for all txt "
                 "files, doc for all doc files, etc.)|swf");
        QCOMPARE(f.dialogs.asked[1], QString("folder|Please select folder:|"));
        QCOMPARE(f.settings.read("Extension", "-"), QString("swf"));
        QCOMPARE(f.settings.read("LastFolder", "-"), root);
        QCOMPARE(f.form->pointer(), Form1::Pointer::Default);
        const int found = f.form->jobs().count();
        QCOMPARE(found, 7); // a, B, b, c, d, e (café) and h (in .cache); not f, g, ~temp, .hidden

        QTest::mouseClick(button, Qt::LeftButton); // cancelled at the extension: nothing asked next
        QVERIFY(f.scansDone());
        QCOMPARE(f.dialogs.asked.size(), 3);
        QTest::mouseClick(button, Qt::LeftButton); // "txt", then cancelled at the folder
        QVERIFY(f.scansDone());
        QCOMPARE(f.settings.read("Extension", "-"), QString("txt"));
        QCOMPARE(f.settings.read("LastFolder", "-"), root);
        QCOMPARE(f.dialogs.asked.last(), "folder|Please select folder:|" + root);
        QCOMPARE(f.form->jobs().count(), found);
    }

    // A typed "*.swf" or ".swf" means swf; a tree without such files says so.
    void addAllTakesTheExtensionAsMeantAndSaysWhenNothingWasFound() {
        FormFixture f;
        auto* button = f.child<QWidget>("PushButton4");
        struct Case {
            QString typed;
            QString folder;
            int rows;       // rows after it
            QString stored; // under "Extension"
            QString said;   // the message, if any
        } cases[] = {
            {"*.swf", root + "/two", 1, "swf", {}},
            {".swf", root + "/two", 2, "swf", {}},
            {"swf", root + "/café", 3, "swf", {}},
            {"*.fla", root + "/two", 3, "fla",
             "No .fla files were found in " + root + "/two or the folders below it."},
        };
        for (const Case& c : cases) {
            f.messages.shown.clear();
            f.dialogs.textAnswers = {c.typed};
            f.dialogs.folderAnswers = {c.folder};
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(f.scansDone());
            QCOMPARE(f.form->jobs().count(), c.rows);
            QCOMPARE(f.settings.read("Extension", "-"), c.stored);
            QCOMPARE(f.messages.shown.size(), c.said.isEmpty() ? 0 : 1);
            if (!c.said.isEmpty()) {
                QCOMPARE(f.messages.shown[0].text, c.said);
            }
        }
    }

    // A dropped or named folder whose tree holds no file says so.
    void aDroppedFolderThatGivesNoFileSaysSo() {
        QTemporaryDir scratch;
        QDir().mkpath(scratch.filePath("empty/below"));
        FormFixture f;
        f.form->addPaths({scratch.filePath("empty"), root + "/two"});
        QVERIFY(f.scansDone());
        QCOMPARE(f.form->jobs().count(), 1);
        QTRY_COMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown[0].text,
                 "No files were found in these folders or the folders below them:\r\n" +
                     scratch.filePath("empty"));
        f.form->addPaths({root + "/two"});
        QVERIFY(f.scansDone());
        QCoreApplication::processEvents(); // a message would be shown from here
        QCOMPARE(f.messages.shown.size(), 1);
    }

    // Named on the command line: a folder that gives no file and a path that
    // names nothing are told in that order, the folder's walk or not.
    void startPathsAreToldInTheOrderGiven() {
        QTemporaryDir scratch;
        QDir().mkpath(scratch.filePath("empty/below"));
        FormFixture f;
        f.form->addPaths({scratch.filePath("empty")});
        f.form->reportMissingStartPaths({"/no/such.swf"});
        QTRY_COMPARE(f.messages.shown.size(), 2);
        QVERIFY(f.messages.shown[0].text.startsWith("No files were found in these folders"));
        QVERIFY(f.messages.shown[1].text.startsWith("These files or folders were not found"));
    }

    void dropsAddFilesAsTheyAreAndFoldersWithTheirTrees() {
        FormFixture f;
        auto* view = f.child<JobListView>("ListView1");
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));

        QMimeData text;
        text.setText("not a file");
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton,
                                Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(root + "/one"), QUrl::fromLocalFile("/x/plain.txt"),
                       QUrl::fromLocalFile(root + "/two/d.swf")});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        QVERIFY(f.scansDone());
        const QStringList rows = f.rows();
        // one/b.swf, then deeper files (deep/c.swf and, through the loop, R itself
        // once), then the plain file and d.swf as dropped.
        QCOMPARE(rows.first(), root + "/one/b.swf");
        QVERIFY(rows.contains(root + "/one/deep/c.swf"));
        QCOMPARE(rows.count(root + "/one/loop/a.swf"), 1);
        QCOMPARE(rows.mid(rows.size() - 2), (QStringList{"/x/plain.txt", root + "/two/d.swf"}));
    }

    void draggingARowExchangesTextsOnTheWay() {
        FormFixture f;
        auto* view = f.child<JobListView>("ListView1");
        auto* reordering = view->findChild<RowReordering*>();
        QVERIFY(reordering);
        JobListModel& jobs = f.form->jobs();
        for (const char* row : {"r1", "r2", "r3", "r4", "r5"}) {
            jobs.append(row);
        }
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        auto centre = [&](int row) { return view->visualRect(jobs.index(row - 1)).center(); };

        reordering->press();
        reordering->itemClick(3);
        reordering->move(centre(4), true);
        reordering->move(centre(5), true);
        reordering->release();
        QStringList rows;
        for (int row = 1; row <= 5; ++row) {
            rows << jobs.rowText(row);
        }
        QCOMPARE(rows, (QStringList{"r1", "r2", "r4", "r5", "r3"}));
        QCOMPARE(view->selectedRow(), 5);
        QCOMPARE(reordering->dragRow(), 5);
        QVERIFY(!reordering->dragging());

        // Equal texts are not exchanged; a removed drag row drags nothing.
        jobs.setRowText(1, "r3");
        reordering->press();
        reordering->move(centre(1), true);
        QCOMPARE(jobs.rowText(1), QString("r3"));
        QCOMPARE(reordering->dragRow(), 5);
        jobs.removeRowAt(5);
        reordering->move(centre(2), true);
        QCOMPARE(jobs.rowText(2), QString("r2"));
        QCOMPARE(reordering->dragRow(), 0);
        reordering->release();
        QCOMPARE(view->viewport()->cursor().shape(), Qt::ArrowCursor);
    }

    void keyedEncodingRoundTripsAnyText() {
        for (const QString& text : {QString("/opt/pictavon/Samples/a.swf|/opt/b.swf"),
                                    QString("/home/Zoë/Рабочий стол/日本語.swf"), QString()}) {
            const QString encoded = KeyedEncode(text, "marigold");
            QCOMPARE(encoded.size(), text.toUtf8().size());
            QCOMPARE(KeyedDecode(encoded, "marigold"), text);
        }
        // 'm' is 109. "Ò" is C3 92 in UTF-8: 146 + 109 = 255 stays 255;
        // "Ó" is C3 93: 147 + 109 = 256 becomes 1 (and C3: 195 + 109 - 255 = 49).
        QCOMPARE(KeyedEncode(QString::fromUtf8("Ò"), "m"), QString(QChar(49)) + QChar(255));
        QCOMPARE(KeyedEncode(QString::fromUtf8("Ó"), "m"), QString(QChar(49)) + QChar(1));
    }

    void samplesAreRecordedOnceAndLoadedOnce() {
        QTemporaryDir program;
        QDir(program.path()).mkdir("Samples");
        touch(program.filePath("Samples/a.swf"));
        touch(program.filePath("Samples/b.swf"));
        UserSettings settings;
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Brenmoor.conf");
        RecordSampleList(program.path(), settings);
        const QStringList recorded =
            KeyedDecode(settings.read("Snapshot", ""), "marigold").split('|');
        QCOMPARE(recorded.size(), 2);
        QVERIFY(recorded.contains(program.filePath("Samples/a.swf")));

        touch(program.filePath("Samples/later.swf")); // not recorded: never loaded
        Rows rows;
        test::RecordingMessages messages;
        QStringList opened;
        const auto opener = [&](const QString& folder) {
            opened << folder;
            return true;
        };
        messages.answer = MessageAnswer::Yes;
        LoadSampleFiles(program.path(), settings, rows, messages, opener);
        messages.answer = MessageAnswer::No;
        LoadSampleFiles(program.path(), settings, rows, messages, opener);
        QCOMPARE(rows.rows.size(), 2);
        QCOMPARE(messages.shown.size(), 2);
        QCOMPARE(messages.shown[0].text, openSamplesQuestion());
        QCOMPARE(messages.shown[0].buttons, MessageButtons::YesNo);
        QCOMPARE(opened, QStringList{program.filePath("Samples") + "/"});

        settings.write("Snapshot", QString()); // no samples recorded: nothing added, still asked
        Rows none;
        LoadSampleFiles(program.path(), settings, none, messages, opener);
        QCOMPARE(none.rows.size(), 0);
        QCOMPARE(messages.shown.size(), 3);

        // Yes, with nothing on the desktop that shows folders: the user is told.
        messages.answer = MessageAnswer::Yes;
        LoadSampleFiles(program.path(), settings, none, messages,
                        [](const QString&) { return false; });
        QCOMPARE(messages.shown.size(), 5);
        QCOMPARE(messages.shown[4].text,
                 "The folder " + program.filePath("Samples") +
                     "/ could not be opened: no program to show folders is set up on this "
                     "computer.");
        QCOMPARE(messages.shown[4].icon, MessageIcon::Warning);
        messages.answer = MessageAnswer::No;

        // Samples already added through a folder are not added again.
        RecordSampleList(program.path(), settings);
        Rows scanned;
        AddFilesOfFolders({program.filePath("Samples") + "/"}, "*.swf", scanned);
        QCOMPARE(scanned.rows.size(), 3);
        LoadSampleFiles(program.path(), settings, scanned, messages, opener);
        QCOMPARE(scanned.rows.size(), 3);
    }
};

PICTAVON_QTEST_MAIN(FoldersDropsSamplesTest)
#include "FoldersDropsSamplesTest.moc"
