// An erase run that does not finish within its 30 seconds. The limit is real: a slow case.
#include <QFile>
#include <QTest>

#include "e2e_fixture.h"

using namespace e2e;

class E2eEraseTimeout : public QObject
{
    Q_OBJECT
private slots:
    void eraseNotFinished();
};

// Way 2: two lines, no reboot; the controller stays in its bootloader and "tmp" stays.
void E2eEraseTimeout::eraseNotFinished()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    QVERIFY(run.sim().addDfuFault("erase", "hang"));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(), foundAndRead()
                                       << boxTitle
                                       << "Error: dfu-programmer.exe not functioning normally."
                                       << notPerformed);
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, getRun, eraseRun}));
    QVERIFY(QFile::exists(run.path("tmp")));
    QCOMPARE(run.sim().controllerMode(), QString("bootloader"));
    QVERIFY(run.elapsedMs() >= 30000);
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eEraseTimeout)
#include "e2e_erasetimeout.moc"
