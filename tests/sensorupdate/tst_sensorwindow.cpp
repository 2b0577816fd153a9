// The sensor updater's window: its form as built, the slot bound by name, the button guarding
// a run, and no port touched before the first press.
#include <QDockWidget>
#include <QFont>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include "sensorupdate/mainwindow.h"
#include "tests/common/simclient.h"

class TestSensorWindow : public QObject
{
    Q_OBJECT

    static QPlainTextEdit *log(MainWindow &w) { return w.findChild<QPlainTextEdit *>("msgPTE"); }
    static QPushButton *button(MainWindow &w) { return w.findChild<QPushButton *>("startPB"); }
    static QStringList lines(MainWindow &w)
    {
        const QString text = log(w)->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

private slots:
    void formAsBuilt()
    {
        MainWindow w;
        QCOMPARE(w.objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(w.size(), QSize(401, 329));
        QCOMPARE(w.windowTitle(), QStringLiteral("ZID Sensor Firmware Update"));

        QWidget *central = w.centralWidget();
        QVERIFY(central);
        QCOMPARE(central->objectName(), QStringLiteral("centralWidget"));
        QVERIFY(!central->isWindow());
        QVERIFY(!central->layout());
        // Created in this order: the button before the log.
        const QList<QWidget *> children = central->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(children.size(), 2);
        QCOMPARE(children.at(0)->objectName(), QStringLiteral("startPB"));
        QCOMPARE(children.at(1)->objectName(), QStringLiteral("msgPTE"));

        QPlainTextEdit *pte = log(w);
        QCOMPARE(pte->parentWidget(), central);
        QCOMPARE(pte->geometry(), QRect(20, 20, 361, 201));
        QVERIFY(pte->toPlainText().isEmpty());
        QVERIFY(!pte->isReadOnly());
        QCOMPARE(pte->font(), QFont());

        QPushButton *pb = button(w);
        QCOMPARE(pb->parentWidget(), central);
        QCOMPARE(pb->geometry(), QRect(100, 240, 201, 61));
        QCOMPARE(pb->text(), QStringLiteral("Start Update"));
        QVERIFY(pb->isEnabled());
        QFont font;
        font.setPointSize(14);
        QCOMPARE(pb->font(), font);

        QVERIFY(!w.menuWidget());
        QVERIFY(!w.findChild<QMenuBar *>());
        QVERIFY(!w.findChild<QStatusBar *>());
        QVERIFY(!w.findChild<QToolBar *>());
        QVERIFY(!w.findChild<QDockWidget *>());

        // One slot of its own, private; the procedures are not in the meta-object.
        const QMetaObject *mo = w.metaObject();
        QCOMPARE(mo->methodCount() - mo->methodOffset(), 1);
        const QMetaMethod slot = mo->method(mo->methodOffset());
        QCOMPARE(slot.methodSignature(), QByteArray("on_startPB_clicked()"));
        QCOMPARE(slot.access(), QMetaMethod::Private);
    }

    // A controller with its sensor is there from the start: nothing reaches it until the
    // button is pressed. During the run the button is disabled and a click on it starts
    // nothing; afterwards it is enabled again and the next run's lines come below.
    void buttonGuardsRun()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Simulator sim(dir.path());
        QVERIFY(sim.start());
        QVERIFY(sim.addController(1));

        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(300);
        QVERIFY(sim.transcript(1).isEmpty());
        QVERIFY(portFree(1));

        int boxes = 0;
        bool disabledDuringRun = false;
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, this, [&]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            ++boxes;
            disabledDuringRun = !button(w)->isEnabled();
            QTest::mouseClick(button(w), Qt::LeftButton);   // no second run inside the first
            box->button(QMessageBox::No)->click();
        });
        poll.start();
        const QStringList declined{">> ZID Controller found.",
                                   ">> Read ZID Sensor information: Firmware v77",
                                   "Update not performed.", ">> Update process terminated."};
        QTest::mouseClick(button(w), Qt::LeftButton);
        QCOMPARE(boxes, 1);
        QVERIFY(disabledDuringRun);
        QVERIFY(button(w)->isEnabled());
        QCOMPARE(lines(w), declined);
        QVERIFY(!sim.transcript(1).isEmpty());
        QVERIFY(portFree(1));

        QTest::mouseClick(button(w), Qt::LeftButton);
        poll.stop();
        QCOMPARE(boxes, 2);
        QCOMPARE(lines(w), declined + declined);
    }
};

QTEST_MAIN(TestSensorWindow)
#include "tst_sensorwindow.moc"
