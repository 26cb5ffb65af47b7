// Our own push button, progress bar and skin.
#include "ProgressBar.h"
#include "PushButton.h"
#include "QtTestMain.h"
#include "SkinFramework.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace pictavon;

// Three slot tests for the progress bar, push button and skin, run through PICTAVON_QTEST_MAIN.
class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    // The bar keeps what it is given; idle, it holds its idle text but shows none.
    void progressBarKeepsWhatWasWritten() {
        ProgressBar bar;
        QCOMPARE(bar.text(), QString("Progress Bar"));
        QVERIFY(!bar.isTextVisible());
        QCOMPARE(bar.value(), 0.0);
        bar.setValue(100.0 / 3);
        QCOMPARE(bar.value(), 100.0 / 3);
        // A third of 100, about 33.33, is kept exactly by ProgressBar while the QProgressBar base
        // holds only the whole 33.
        QCOMPARE(bar.QProgressBar::value(), 33);
        bar.setText("Processing: 100% done.swf, Please wait.. 3");
        QCOMPARE(bar.text(), QString("Processing: 100% done.swf, Please wait.. 3"));
        QVERIFY(bar.isTextVisible());
        // Going back to the idle text hides the text again.
        bar.setText("Progress Bar");
        QVERIFY(!bar.isTextVisible());
        ProgressDisplay& display = bar;
        // Through the ProgressDisplay reference, setValue and value reach the same stored value.
        display.setValue(62.5);
        QCOMPARE(display.value(), 62.5);
    }

    void pushButtonReportsMovesAndClicks() {
        PushButton button("Help");
        button.resize(100, 30);
        QSignalSpy moves(&button, &PushButton::mouseMoved);
        QSignalSpy clicks(&button, &QPushButton::clicked);
        QTest::mouseMove(&button, QPoint(10, 10));
        // Built by hand so the move carries the Shift modifier; the signal's argument 2 holds the
        // position and argument 1 the modifiers.
        QMouseEvent move(QEvent::MouseMove, QPointF(12, 8), QPointF(12, 8), Qt::NoButton,
                         Qt::NoButton, Qt::ShiftModifier);
        QApplication::sendEvent(&button, &move);
        QVERIFY(!moves.isEmpty());
        QCOMPARE(moves.last().at(2).toPoint(), QPoint(12, 8));
        QCOMPARE(moves.last().at(1).value<Qt::KeyboardModifiers>(),
                 Qt::KeyboardModifiers(Qt::ShiftModifier));
        QTest::mouseClick(&button, Qt::LeftButton);
        // One click must give exactly one clicked signal.
        QCOMPARE(clicks.size(), 1);
    }

    void skinIsAStyleSheetAppliedToTheWindow() {
        QTemporaryDir dir;
        const QString skin = dir.filePath("o.cjs");
        QFile file(skin);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("QWidget { background: #203040; color: white; }");
        file.close();

        QWidget window;
        window.setObjectName("Form1");
        SkinFramework framework;
        // A missing skin file makes loadSkin return false.
        QVERIFY(!framework.loadSkin(dir.filePath("missing.cjs"), QString()));
        QVERIFY(framework.loadSkin(skin, QString()));
        framework.setApplyOptions(framework.applyOptions() | SkinFramework::kApplyToChildren);
        framework.setOption(SkinFramework::Option::Dialogs, true);
        framework.setOption(SkinFramework::Option::Tooltips, true);
        framework.applyWindow(&window);
        // The style sheet must reach both the window and the whole application.
        QVERIFY(window.styleSheet().contains("#203040"));
        QVERIFY(qApp->styleSheet().contains("#203040"));
        // Clears the application-wide sheet so that it does not carry over into later tests.
        qApp->setStyleSheet(QString());
    }
};

PICTAVON_QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
