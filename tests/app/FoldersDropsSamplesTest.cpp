// Filling and ordering the list: the folder scan, "Add All", drops, dragging
// rows, and the sample files.
#include "AddAllFiles.h"
#include "BackgroundScan.h"
#include "EngineFakes.h"
#include "FileDrops.h"
#include "FileSearch.h"
#include "FolderScan.h"
#include "FormFixture.h"
#include "JobListModel.h"
#include "JobListView.h"
#include "NaturalOrder.h"
#include "QtDialogs.h"
#include "QtTestMain.h"
#include "RowReordering.h"
#include "Samples.h"

#include <QDir>
#include <QInputDialog>
#include <QMimeData>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

using namespace pictavon;
using test::FormFixture;

namespace {

void touch(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

// Sub-folders as the file system lists them (unsorted).
QStringList subFolders(const QString& folder) {
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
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

    void scanIsBreadthFirstVisitsEachFolderOnceAndSkipsUnsafeNames() {
        test::RecordingMessages messages;
        ErrorReporter reporter(messages, "help@example.org");
        int pumped = 0;
        GetSubDirectories2016 scan(reporter, [&] {
            ++pumped;
            return false;
        });
        FolderList folders{root + "/"};
        scan(folders, true);

        QStringList names = subFolders(root);
        sortNaturally(names);
        QStringList firstLevel;
        for (const QString& name : names) {
            if (name != "what?" && name != "bad\tname") {
                firstLevel << root + "/" + name + "/";
            }
        }
        const QStringList expected =
            QStringList{root + "/"} + firstLevel + QStringList{root + "/one/deep/"};
        QCOMPARE(folders, expected);
        QVERIFY(pumped >= folders.size());
        QVERIFY(messages.shown.isEmpty());

        FolderList oneLevel{root + "/"};
        scan(oneLevel, false);
        QCOMPARE(oneLevel, QStringList{root + "/"} + firstLevel);
    }

    void foldersThatCannotBeListedLeaveTheList() {
        QTemporaryDir scratch;
        QDir().mkpath(scratch.filePath("S/gone/below"));
        QDir().mkpath(scratch.filePath("S/kept"));
        QDir().mkpath(scratch.filePath("S/locked/inner"));
        ::chmod(QFile::encodeName(scratch.filePath("S/locked")).constData(), 0);
        test::RecordingMessages messages;
        ErrorReporter reporter(messages, "");
        // The folder "gone" vanishes while the scan is under way.
        GetSubDirectories2016 scan(reporter, [&] {
            QDir(scratch.filePath("S/gone")).removeRecursively();
            return false;
        });
        FolderList folders{scratch.filePath("S") + "/"};
        scan(folders, true);
        ::chmod(QFile::encodeName(scratch.filePath("S/locked")).constData(), 0700);
        QVERIFY(!folders.contains(scratch.filePath("S/gone/")));
        QVERIFY(folders.contains(scratch.filePath("S/kept/")));
        if (::geteuid() != 0) { // root may list any folder
            QVERIFY(!folders.contains(scratch.filePath("S/locked/")));
        }
        QVERIFY(messages.shown.isEmpty());
    }

    // The window hands the walk to a thread of its own and goes on with its
    // events; results, and steps queued after them, come back in the order asked.
    void scansRunOffTheWindowsThreadAndAnswerInTheOrderAsked() {
        test::RecordingMessages messages;
        ErrorReporter reporter(messages, "");
        QSemaphore release;
        std::atomic<QThread*> scannedOn = nullptr;
        BackgroundScan scans(reporter, [&](FolderList& folders, DirectoryCache&, ErrorReporter& r,
                                           const std::function<bool()>&) {
            scannedOn = QThread::currentThread();
            release.acquire();
            folders.append(folders.first() + "sub/");
            r.report("in the scan ", ReportForm::Short, 7, "Broken");
        });
        QStringList order;
        scans.scan({"/a/"},
                   [&](FolderList folders, DirectoryCache) { order << folders.join(","); });
        scans.then([&] { order << "step"; });
        scans.scan({"/b/"},
                   [&](FolderList folders, DirectoryCache) { order << folders.join(","); });
        QVERIFY(!scans.isIdle());
        QCoreApplication::processEvents(); // the window goes on while the walk waits
        QVERIFY(order.isEmpty());
        release.release(2);
        QTRY_VERIFY(scans.isIdle());
        QVERIFY(scannedOn != QThread::currentThread());
        QCOMPARE(order, (QStringList{"/a/,/a/sub/", "step", "/b/,/b/sub/"}));
        QCOMPARE(messages.shown.size(), 2); // a scan's report is shown here, not on its thread
        QVERIFY(messages.shown[0].text.startsWith("Broken\r\nin the scan at line 7"));

        bool ran = false; // with nothing queued, a step runs at once
        scans.then([&] { ran = true; });
        QVERIFY(ran);
    }

    // Closing the window ends the walk under way; nothing it found is added.
    void aStoppedScanEndsAndDropsItsResultItsReportsAndWhatWasQueued() {
        test::RecordingMessages messages;
        ErrorReporter reporter(messages, "");
        std::atomic_int started = 0;
        std::atomic_int ended = 0;
        bool answered = false;
        {
            BackgroundScan scans(reporter, [&](FolderList&, DirectoryCache&, ErrorReporter& r,
                                               const std::function<bool()>& stopRequested) {
                ++started;
                while (!stopRequested()) {
                    QThread::msleep(1);
                }
                r.report("in the scan ", ReportForm::Short, 7, "Too late");
                ++ended;
            });
            scans.scan({"/a/"}, [&](FolderList, DirectoryCache) { answered = true; });
            scans.then([&] { answered = true; });
            QTRY_COMPARE(started.load(), 1);
            scans.stop(); // told, not waited for
            QVERIFY(scans.isIdle());
            QTRY_COMPARE(ended.load(), 1);
            QCoreApplication::processEvents();
            QVERIFY(messages.shown.isEmpty()); // the stopped walk's report is dropped
            scans.scan({"/b/"}, [&](FolderList, DirectoryCache) { answered = true; });
            QTRY_COMPARE(started.load(), 2);
        } // destroyed in the middle of the second walk
        QCoreApplication::processEvents();
        QVERIFY(!answered);
        QVERIFY(messages.shown.isEmpty());
    }

    // What escapes a walk ends it with what it found; the queue goes on.
    void aWalkThatFailsStillAnswersAndTheQueueGoesOn() {
        test::RecordingMessages messages;
        ErrorReporter reporter(messages, "");
        BackgroundScan scans(reporter, [](FolderList& folders, DirectoryCache&, ErrorReporter&,
                                          const std::function<bool()>&) {
            folders.append(folders.first() + "found/");
            throw std::bad_alloc();
        });
        QStringList order;
        scans.scan({"/a/"},
                   [&](FolderList folders, DirectoryCache) { order << folders.join(","); });
        scans.then([&] { order << "step"; });
        QTRY_VERIFY(scans.isIdle());
        QCOMPARE(order, (QStringList{"/a/,/a/found/", "step"}));
    }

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

    void unsafeNamesAreControlCharactersAndQuestionMarks() {
        QVERIFY(HasUnsafeCharacters("a?b"));
        QVERIFY(HasUnsafeCharacters(QString("a") + QChar(9) + "b"));
        QVERIFY(HasUnsafeCharacters(QString("a") + QChar(0x92)));
        QVERIFY(!HasUnsafeCharacters("café"));
        QVERIFY(!HasUnsafeCharacters("日本 – ’quoted’"));
    }

    void filesOfTheFoldersAreAddedWithTheirRules() {
        Rows rows;
        AddFilesOfFolders({root + "/", root + "/one/"}, "*.*", rows);
        QStringList names;
        for (const QString& row : rows.rows) {
            QVERIFY(row.startsWith(root + "/")); // single separators throughout
            QVERIFY(!row.contains("//"));
            names << row.mid(root.size());
        }
        QCOMPARE(names, (QStringList{"/a.swf", "/B.SWF", "/notes.txt", "/one/b.swf"}));

        Rows swfs;
        AddFilesOfFolders({root + "/"}, "*.swf", swfs);
        QCOMPARE(swfs.rows.size(), 2); // a.swf and B.SWF, whatever the case
    }

    // Within a folder, files come in the order a file manager shows them, by
    // "Add All", by a drop and among the samples alike.
    void aFolderGivesItsFilesInNaturalOrder() {
        const QStringList natural = {"a.swf",      "B.swf",       "level1.swf",   "Level2.swf",
                                     "level9.swf", "level10.swf", "level010.swf", "z.swf"};
        for (qsizetype i = 0; i + 1 < natural.size(); ++i) {
            QVERIFY2(naturalLess(natural[i], natural[i + 1]), qPrintable(natural[i]));
            QVERIFY2(!naturalLess(natural[i + 1], natural[i]), qPrintable(natural[i]));
        }
        QVERIFY(naturalLess("A.swf", "a.swf") != naturalLess("a.swf", "A.swf"));

        QTemporaryDir scratch;
        const QString folder = scratch.filePath("F");
        QDir().mkpath(folder + "/sub");
        for (const QString& name : natural) {
            touch(folder + "/" + name);
        }
        QStringList expected;
        for (const QString& name : natural) {
            expected << folder + "/" + name;
        }
        Rows added;
        AddFilesOfFolders({folder + "/"}, "*.swf", added); // "Add All"
        QCOMPARE(added.rows, expected);
        QCOMPARE(ListFiles(folder, "*.*"), natural);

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
        QCOMPARE(noFilesFoundText("*", "/x"),
                 QString("No files were found in /x or the folders below it."));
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
