// A flash run that does not finish within its 30 seconds. The limit is real: a slow case.
#include <QFile>
#include <QTest>

#include "e2e_fixture.h"

using namespace e2e;

class E2eFlashTimeout : public QObject
{
    Q_OBJECT
private slots:
    void flashNotFinished_data();
    void flashNotFinished();
};

void E2eFlashTimeout::flashNotFinished_data()
{
    // comesBack chooses whether the controller answers again after the reset that follows the
    // timeout.
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("controller answers") << true;
    QTest::newRow("controller lost") << false;
}

// Way 3: the reboot runs while the flash tool still hangs; "tmp" stays.
void E2eFlashTimeout::flashNotFinished()
{
    QFETCH(bool, comesBack);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    // With "noReturn" the controller stays away after the reset. The run then expects the "not
    // found" line and "Update unsuccessful.".
    if (!comesBack)
        QVERIFY(run.sim().setControllerFault("noReturn"));
    QVERIFY(run.sim().addDfuFault("flash", "hang"));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(),
                      foundAndRead() << boxTitle << "Error: Could not update Controller (2)."
                                     << (comesBack ? ">> Controller still functioning normally."
                                                   : "Fatal Error: Controller not found in system.")
                                     << (comesBack ? "Update may or may not be successful."
                                                   : "Update unsuccessful.")
                                     << terminated);
    QCOMPARE(run.sim().dfuRuns(),
             (QList<QStringList>{getRun, getRun, eraseRun, flashRun, resetRun}));
    // After a timeout, "tmp" is still there, unlike after a flash that exits with a code.
    QVERIFY(QFile::exists(run.path("tmp")));
    // The flash was never written, even though the reset ran.
    QVERIFY(!run.sim().flashWritten());
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eFlashTimeout)
#include "e2e_flashtimeout.moc"
