// The ways out of the flash: an image file that cannot be written, a flash run that fails,
// and a controller that does not come back after a good flash.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "e2e_fixture.h"

using namespace e2e;

namespace {
const QString still = ">> Controller still functioning normally.";
const QString lost = "Fatal Error: Controller not found in system.";

QByteArray identityBytes(Simulator &sim)
{
    return sim.flashImage().mid(0xEFE1, 5);
}
}   // namespace

class E2eFlash : public QObject
{
    Q_OBJECT
private slots:
    void imageNotWritten_data();
    void imageNotWritten();
    void flashFails_data();
    void flashFails();
    void noRebootAfterFlash();
};

void E2eFlash::imageNotWritten_data()
{
    QTest::addColumn<QString>("blocker");   // what stands at "tmp"
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("tmp is a folder") << "folder" << true;
    QTest::newRow("tmp is a folder, no return") << "folder" << false;
    // Opens fine, every write fails: a shortened image must not be erased onto the controller.
    QTest::newRow("disk full") << "full" << true;
}

// Way 1: nothing is erased; the consequence comes before the reboot's answer.
void E2eFlash::imageNotWritten()
{
    QFETCH(QString, blocker);
    QFETCH(bool, comesBack);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    if (!comesBack)
        QVERIFY(run.sim().setControllerFault("noReturn"));
    if (blocker == "folder")
        QVERIFY(QDir(run.path(QString())).mkdir("tmp"));
    else
        QVERIFY(QFile::link("/dev/full", run.path("tmp")));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(), foundAndRead()
                                       << boxTitle << "Error: Could not update Controller (0)."
                                       << "Update not performed." << (comesBack ? still : lost)
                                       << terminated);
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, getRun, resetRun}));
    QVERIFY(!run.sim().flashWritten());
    QCOMPARE(run.sim().controllerMode(), comesBack ? QString("firmware") : QString("off"));
    QCOMPARE(run.leftovers(), QStringList());
}

void E2eFlash::flashFails_data()
{
    QTest::addColumn<QString>("action");   // of the flash run's fault
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("written, exit code 1") << "exit" << true;
    QTest::newRow("not written, exit code 3") << "output" << true;
    QTest::newRow("exit code 1, no return") << "exit" << false;
}

// Way 4: "tmp" is removed all the same, and the reboot's answer weighs the outcome.
void E2eFlash::flashFails()
{
    QFETCH(QString, action);
    QFETCH(bool, comesBack);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    if (!comesBack)
        QVERIFY(run.sim().setControllerFault("noReturn"));
    QVERIFY(run.sim().addDfuFault("flash", action, 0, action == "exit" ? 1 : 3,
                                  "dfu-programmer: flash failed.\n"));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(),
                      foundAndRead() << boxTitle << "Error: Could not update Controller (3)."
                                     << (comesBack ? still : lost)
                                     << (comesBack ? "Update may or may not be successful."
                                                   : "Update unsuccessful.")
                                     << terminated);
    QCOMPARE(run.sim().dfuRuns(),
             (QList<QStringList>{getRun, getRun, eraseRun, flashRun, resetRun}));
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.controllerRequests(), (QStringList{"1001", "1001", "10ae", "12"}
                                        + (comesBack ? QStringList{"1001", "2023"} : QStringList())));
    QCOMPARE(run.leftovers(), QStringList());
}

// Way 5: the progress box goes before the reboot, which then fails.
void E2eFlash::noRebootAfterFlash()
{
    Run run;
    QVERIFY(run.ready());
    ControllerConfig config;
    config.controllerId = QByteArray::fromHex("A1B2C3D4E5");
    QVERIFY(run.addController(config));
    QVERIFY(run.sim().setControllerFault("noReturn"));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(), foundAndRead() << boxTitle << progressHidden
                                                  << "Fatal Error: Could not reboot Controller."
                                                  << "Update unsuccessful." << terminated);
    QVERIFY(run.sim().flashWritten());
    QCOMPARE(identityBytes(run.sim()), config.controllerId);
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.sim().controllerMode(), QString("off"));
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eFlash)
#include "e2e_flash.moc"
