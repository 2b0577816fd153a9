// A reset run that does not end within 30 s: rebootController gives up at once, with no
// wait and no port scan, and leaves the tool running with the window.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "ctlupdate/mainwindow.h"
#include "tests/common/simclient.h"

class TestRebootSlow : public QObject
{
    Q_OBJECT

private slots:
    void resetHangs()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        Simulator sim(dir.path());
        QVERIFY(sim.start());
        QVERIFY(Simulator::installDfuStandin(dir.path()));
        // A controller in its firmware on COM1: a scan would leave its request in the transcript.
        QVERIFY(sim.addController(1));
        QVERIFY(sim.addDfuFault(QStringLiteral("reset"), QStringLiteral("hang"), 0, 1, QString(), 40000));

        {
            MainWindow w;
            QElapsedTimer timer;
            timer.start();
            QVERIFY(!w.rebootController());
            QVERIFY(timer.elapsed() >= 30000);
            // 30 s and the 2 s wait would make 32 s at least: the wait did not follow.
            QVERIFY2(timer.elapsed() < 32000, qPrintable(QString::number(timer.elapsed())));
            const QList<QProcess *> left = w.findChildren<QProcess *>();
            QCOMPARE(left.size(), 1);
            QCOMPARE(left.first()->state(), QProcess::Running);
            QVERIFY(sim.transcript(1).isEmpty());
            QVERIFY(portFree(1));
        }
        QDir::setCurrent(QDir::tempPath());
    }
};

QTEST_MAIN(TestRebootSlow)
#include "tst_reboot_slow.moc"
