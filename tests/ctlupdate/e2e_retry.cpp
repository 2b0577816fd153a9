// Done in the discovery retry box starts a new attempt from the tool check, and what the
// earlier attempt found out does not carry over: the hint of each failure is that attempt's own.
#include <QTest>

#include "e2e_fixture.h"

using namespace e2e;

namespace {
const char *const notFoundLine = "Error: Could not find Controller (1).";
const char *const hintCdcOrDfu = "       Plug in ZID controller and/or install CDC or DFU USB driver.";
const char *const hintCdc = "       Plug in ZID controller and/or install CDC USB driver.";
}   // namespace

class E2eRetry : public QObject
{
    Q_OBJECT
private slots:
    void rebootedAttemptThenPlainAttempt();
};

// Attempt 1 finds the controller in its bootloader, resets it out of it, and then the scan
// does not find it: the hint names the CDC driver only. Attempt 2, after Done, finds the
// controller in its firmware (no reset this time) and fails the scan again: its hint is the
// one of an attempt that did not reboot, CDC or DFU.
void E2eRetry::rebootedAttemptThenPlainAttempt()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    QVERIFY(run.sim().setControllerFault("startInBootloader"));
    // The reboot's own scan is answered; the discovery scans of both attempts are not.
    QVERIFY(run.sim().addRule(Run::controllerPort, rule("1001", "none", 2)));
    QVERIFY(run.sim().addRule(Run::controllerPort, rule("1001", "none", 3)));
    run.boxes().answer(BoxDriver::Done);
    run.boxes().answer(BoxDriver::Cancel);
    run.press();

    E2E_COMPARE_LINES(run.story(), (QStringList{">> Currently in Controller programming mode",
                                                ">> Controller rebooted.", notFoundLine, hintCdc,
                                                boxTitle, notFoundLine, hintCdcOrDfu, boxTitle,
                                                notPerformed}));
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, resetRun, getRun}));
    QCOMPARE(run.controllerRequests(), (QStringList{"1001", "2023", "1001", "1001"}));
    QCOMPARE(run.sim().controllerMode(), QString("firmware"));
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eRetry)
#include "e2e_retry.moc"
