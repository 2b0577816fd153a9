// The sensor updater's window: its form as built, the slot bound by name, the button guarding
// a run, and no port touched before the first press.
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "sensorupdate/mainwindow.h"
#include "tests/common/formcheck.h"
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
        // Created in this order: the button before the log.
        checkUpdaterForm(w, {QStringLiteral("ZID Sensor Firmware Update"), {"startPB", "msgPTE"},
                             QRect(20, 20, 361, 201), QRect(100, 240, 201, 61),
                             QStringLiteral("Start Update")});
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!w.centralWidget()->isWindow());
        QCOMPARE(button(w)->parentWidget(), w.centralWidget());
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
