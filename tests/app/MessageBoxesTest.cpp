// The message boxes as the user sees them: a long text readable in a box that
// wraps, scrolls and resizes, every box closed by Escape and by the title
// bar's close button, a title bar wide enough for its title and without
// buttons that do nothing.
#include "MessageBoxSink.h"
#include "QtTestMain.h"
#include "ScrollingMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <functional>

using namespace pictavon;

namespace {

// A closing message with `files` failed files of long paths, each with its reason.
QString closingMessage(int files) {
    QString text = "Finished with errors.\r\n0 images written to /out/.\r\n\r\nThe following "
                   "files: \r\n";
    for (int i = 0; i < files; ++i) {
        text += QString("/home/someone/Downloads/web archive of 2009/games/SecretRings/en/"
                        "level %1/undefined.swf: not an SWF file (no FWS, CWS or ZWS "
                        "signature)\r\n")
                    .arg(i);
    }
    return text;
}

// Shows `text` through a sink on a window, runs `whileShown` on the box (a
// QMessageBox or a ScrollingMessageBox) once it is up, and returns the answer.
MessageAnswer showAnd(const QString& text, MessageButtons buttons,
                      const std::function<void(QDialog*)>& whileShown) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    MessageBoxSink sink(&owner);
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || ran) {
            return;
        }
        ran = true;
        whileShown(box);
        if (box->isVisible()) {
            box->done(0); // a check that failed left it open
        }
    });
    poll.start();
    const MessageAnswer answer = sink.show("Pictavon", text, MessageIcon::None, buttons);
    if (!ran) {
        qWarning("no box was shown");
    }
    return answer;
}

} // namespace

class MessageBoxesTest : public QObject {
    Q_OBJECT
private slots:
    // A long closing message comes in a box within the screen that the user
    // can resize; its lines wrap, so that each reason shows after its long
    // path, and what does not fit scrolls.
    void aLongMessageIsShownWhole() {
        struct Case {
            int files;
            bool scrolls;
        } cases[] = {{4, false}, {3000, true}};
        for (const Case& c : cases) {
            const QString text = closingMessage(c.files);
            bool checked = false;
            showAnd(text, MessageButtons::OkOpenFolder, [&](QDialog* shown) {
                auto* box = qobject_cast<ScrollingMessageBox*>(shown);
                QVERIFY(box);
                const QRect screen = box->screen()->availableGeometry();
                QVERIFY2(screen.contains(box->frameGeometry()),
                         qPrintable(QString("%1x%2").arg(box->width()).arg(box->height())));
                QVERIFY(box->isSizeGripEnabled());
                QVERIFY(box->minimumSize() != box->maximumSize());
                auto* area = box->findChild<QPlainTextEdit*>();
                QVERIFY(area && area->isReadOnly());
                QCOMPARE(area->toPlainText(), QString(text).replace("\r\n", "\n"));
                QTRY_VERIFY(area->viewport()->width() > 0);
                QCOMPARE(area->horizontalScrollBar()->maximum(), 0); // wrapped, not cut off
                QCOMPARE(area->verticalScrollBar()->maximum() > 0, c.scrolls);
                for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
                    if (button->text() == "OK" || button->text() == "&OK") {
                        QVERIFY(screen.contains(
                            QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
                        checked = true;
                        button->click();
                    }
                }
            });
            QVERIFY(checked);
        }
    }

    // Every box closes with Escape and with the title bar's close button: a
    // message as OK does, a question as No does; Enter answers as the default
    // button does (OK, or Yes to a question), wherever the focus is in the box.
    void everyBoxClosesWithEscapeTheCloseButtonAndEnter() {
        enum class Way { Escape, CloseButton, Enter };
        struct Case {
            bool longText;
            MessageButtons buttons;
            MessageAnswer closed;  // by Escape or the close button
            MessageAnswer entered; // by Enter
        } cases[] = {
            {false, MessageButtons::Ok, MessageAnswer::Ok, MessageAnswer::Ok},
            {false, MessageButtons::OkOpenFolder, MessageAnswer::Ok, MessageAnswer::Ok},
            {false, MessageButtons::YesNo, MessageAnswer::No, MessageAnswer::Yes},
            {true, MessageButtons::Ok, MessageAnswer::Ok, MessageAnswer::Ok},
            {true, MessageButtons::OkOpenFolder, MessageAnswer::Ok, MessageAnswer::Ok},
            {true, MessageButtons::YesNo, MessageAnswer::No, MessageAnswer::Yes},
        };
        for (const Case& c : cases) {
            for (const Way way : {Way::Escape, Way::CloseButton, Way::Enter}) {
                const QString text = c.longText ? closingMessage(30) : QString("Done.");
                bool closed = false;
                const MessageAnswer answer = showAnd(text, c.buttons, [&](QDialog* box) {
                    QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
                    if (way == Way::Escape) {
                        QTest::keyClick(focus, Qt::Key_Escape);
                    } else if (way == Way::Enter) {
                        QTest::keyClick(focus, Qt::Key_Return);
                    } else {
                        box->close(); // as the title bar's close button asks
                    }
                    closed = !box->isVisible();
                });
                QVERIFY2(closed, qPrintable(QString("long %1, buttons %2, way %3")
                                                .arg(c.longText)
                                                .arg(int(c.buttons))
                                                .arg(int(way))));
                QCOMPARE(answer, way == Way::Enter ? c.entered : c.closed);
            }
        }
    }

    // The title bar shows the whole title beside the desktop's icon and
    // buttons, and asks for no minimize or maximize button.
    void theTitleBarShowsTheTitleAndOnlyAClose() {
        for (const QString& text : {QString("No files added."), closingMessage(30)}) {
            showAnd(text, MessageButtons::Ok, [&](QDialog* box) {
                QFont bold = box->font();
                bold.setBold(true);
                QVERIFY2(box->width() >=
                             QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 120,
                         qPrintable(QString::number(box->width())));
                const Qt::WindowFlags flags = box->windowFlags();
                QVERIFY(flags & Qt::CustomizeWindowHint);
                QVERIFY(flags & Qt::WindowCloseButtonHint);
                QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
                QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
                box->accept();
            });
        }
    }
};

PICTAVON_QTEST_MAIN(MessageBoxesTest)
#include "MessageBoxesTest.moc"
