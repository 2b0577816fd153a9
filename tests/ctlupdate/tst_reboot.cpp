// rebootController against the simulator: the reset run's exit code does not count, the
// controller answering on its port does, and no port stays open.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "ctlupdate/mainwindow.h"
#include "tests/common/simclient.h"

class TestReboot : public QObject
{
    Q_OBJECT

    QTemporaryDir *dir = nullptr;
    Simulator *sim = nullptr;

private slots:
    void init()
    {
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        QVERIFY(QDir::setCurrent(dir->path()));
        sim = new Simulator(dir->path());
        QVERIFY(sim->start());
        QVERIFY(Simulator::installDfuStandin(dir->path()));
    }
    void cleanup()
    {
        delete sim;
        sim = nullptr;
        QDir::setCurrent(QDir::tempPath());
        delete dir;
        dir = nullptr;
    }

    void reboot_data()
    {
        QTest::addColumn<QString>("controllerFault");
        QTest::addColumn<int>("resetExitCode");   // 0: the reset run ends normally
        QTest::addColumn<bool>("rebooted");
        QTest::newRow("reset ends well") << QString() << 0 << true;
        QTest::newRow("reset exits non-zero, controller back") << QString() << 2 << true;
        QTest::newRow("controller does not come back") << "noReturn" << 0 << false;
    }
    void reboot()
    {
        QFETCH(QString, controllerFault);
        QFETCH(int, resetExitCode);
        QFETCH(bool, rebooted);
        QVERIFY(sim->setControllerFault(QStringLiteral("startInBootloader")));
        if (!controllerFault.isEmpty())
            QVERIFY(sim->setControllerFault(controllerFault));
        QVERIFY(sim->addController(1));
        if (resetExitCode)
            QVERIFY(sim->addDfuFault(QStringLiteral("reset"), QStringLiteral("exit"), 0, resetExitCode));
        QCOMPARE(sim->controllerMode(), QStringLiteral("bootloader"));

        MainWindow w;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(w.rebootController(), rebooted);
        QVERIFY(timer.elapsed() >= 2000);   // the fixed wait before the scan
        QVERIFY(w.findChildren<QProcess *>().isEmpty());
        QCOMPARE(sim->dfuRuns(), QList<QStringList>({{"atxmega64a3u", "reset"}}));
        if (rebooted) {
            QVERIFY(portFree(1));
            QCOMPARE(sim->controllerMode(), QStringLiteral("firmware"));
            // The scan found it, then cmd20_23 went out on the same port.
            const QList<QByteArray> frames = sim->transcript(1);
            QVERIFY(!frames.isEmpty());
            QVERIFY(frames.last().mid(4, 2) == QByteArray::fromHex("2023"));
        } else {
            QVERIFY(sim->controllerMode() != QLatin1String("firmware"));   // no port to hold
        }
    }
};

QTEST_MAIN(TestReboot)
#include "tst_reboot.moc"
