// The ways out before the switch to the bootloader: tool check, mode query, discovery,
// status and the confirmations.
#include <QFile>
#include <QTest>

#include "e2e_fixture.h"

using namespace e2e;

// Registering BoxDriver::Answer as a metatype lets it serve as a QTest data column. Without it,
// addColumn<BoxDriver::Answer> and QFETCH in notFound and confirmationNo would not build.
Q_DECLARE_METATYPE(BoxDriver::Answer)

namespace {
// E2E_COMPARE_LINES compares these expected story lines whole, so the leading spaces of the hint
// lines must match exactly.
const char *const notFoundLine = "Error: Could not find Controller (1).";
// This is the hint when the attempt did not start in the bootloader; notFoundAfterReboot expects
// the CDC-only hint below instead.
const char *const hintCdcOrDfu = "       Plug in ZID controller and/or install CDC or DFU USB driver.";
const char *const hintCdc = "       Plug in ZID controller and/or install CDC USB driver.";
}   // namespace

// Each slot builds its own Run, so no state carries from one case to the next; each _data slot
// feeds rows to the slot of the same name.
class E2eDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void toolMissing();
    void notFound_data();
    void notFound();
    void notFoundAfterReboot();
    void doneStartsOverAtToolCheck();
    void doneFindsPluggedController();
    void statusNotRead();
    void confirmationNo_data();
    void confirmationNo();
    void directConfirmationNo();
    void readFirmwareVersion_data();
    void readFirmwareVersion();
};

// Two lines, no box, no COM port touched, no tool run.
void E2eDiscovery::toolMissing()
{
    // Run::NoTool prepares the window without the tool, and a controller is still added. The empty
    // transcripts and dfu runs below then show that the tool check comes before any port or tool
    // use.
    Run run(Run::NoTool);
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    run.press();
    E2E_COMPARE_LINES(run.story(), (QStringList{"Error: dfu-programmer.exe needed for update",
                                                notPerformed}));
    QVERIFY(run.transcript().isEmpty());
    QVERIFY(run.sim().transcript(1).isEmpty());
    QVERIFY(run.sim().dfuRuns().isEmpty());
    QCOMPARE(run.leftovers(), QStringList());
}

void E2eDiscovery::notFound_data()
{
    // There is one column, and each row reruns notFound with a fresh Run and simulator.
    QTest::addColumn<BoxDriver::Answer>("answer");
    QTest::newRow("Cancel") << BoxDriver::Cancel;
    QTest::newRow("Escape") << BoxDriver::Escape;
    QTest::newRow("closed") << BoxDriver::Close;
}

// No controller: every way of leaving the retry box but Done stops the run alike.
void E2eDiscovery::notFound()
{
    QFETCH(BoxDriver::Answer, answer);
    Run run;
    QVERIFY(run.ready());
    // A device sits on port 1, yet the story still says not found, so a device on the port is not
    // taken as the controller.
    QVERIFY(run.sim().addDevice(1, "echo"));
    run.boxes().answer(answer);
    run.press();
    E2E_COMPARE_LINES(run.story(), (QStringList{notFoundLine, hintCdcOrDfu, boxTitle, notPerformed}));

    // value(0) yields a default Showing if no box appeared, so the compares below fail rather than
    // read past the list.
    const BoxDriver::Showing box = run.boxes().showings().value(0);
    QCOMPARE(box.title, QString("ZID Controller Firmware Update"));
    QCOMPARE(box.text, QString("Plug in controller and/or install CDC/DFU USB driver."));
    QCOMPARE(box.informativeText, QString());
    QCOMPARE(box.buttons, (QStringList{"Cancel", "Done"}));
    // A single get run means the mode query ran once and the tool was started for nothing else.
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun}));
    QCOMPARE(run.leftovers(), QStringList());
}

// The attempt began in the bootloader and the reset worked, but the scan then fails:
// the hint names the CDC driver only.
void E2eDiscovery::notFoundAfterReboot()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    QVERIFY(run.sim().setControllerFault("startInBootloader"));
    ReplyRule withheld;
    withheld.request = QByteArray::fromHex("1001");
    withheld.action = "none";
    withheld.occurrence = 2;   // the reboot's scan is answered, the discovery's is not
    QVERIFY(run.sim().addRule(Run::controllerPort, withheld));
    run.boxes().answer(BoxDriver::Cancel);
    run.press();
    E2E_COMPARE_LINES(run.story(), (QStringList{">> Currently in Controller programming mode",
                                                ">> Controller rebooted.", notFoundLine, hintCdc,
                                                boxTitle, notPerformed}));
    // The reset run follows the get run, which is the reboot out of the bootloader that the story
    // reports.
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, resetRun}));
    // The 2023 request sits between the two 1001 requests: the reboot's scan is answered, and the
    // discovery's scan meets the withheld second 1001.
    QCOMPARE(run.controllerRequests(), (QStringList{"1001", "2023", "1001"}));
    QCOMPARE(run.leftovers(), QStringList());
}

// Done goes back to stage A: the tool check and the mode query come again before the scan.
void E2eDiscovery::doneStartsOverAtToolCheck()
{
    Run run;
    QVERIFY(run.ready());
    // Answers are taken in queue order. The first Done retries as is, and the second Done removes
    // the tool in its callback, so the third attempt stops at the tool check.
    run.boxes().answer(BoxDriver::Done);
    // Second attempt: the tool is gone, so it ends at the check.
    run.boxes().answer(BoxDriver::Done, [&run] { QFile::remove(run.path("dfu-programmer.exe")); });
    run.press();
    E2E_COMPARE_LINES(run.story(),
                      (QStringList{notFoundLine, hintCdcOrDfu, boxTitle, notFoundLine, hintCdcOrDfu,
                                   boxTitle, "Error: dfu-programmer.exe needed for update",
                                   notPerformed}));
    // Only two get runs are recorded because the third attempt ends at the missing tool before any
    // mode query.
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, getRun}));
    QCOMPARE(run.leftovers(), QStringList());
}

// The controller is plugged in while the retry box is up: the next attempt finds it.
void E2eDiscovery::doneFindsPluggedController()
{
    Run run;
    QVERIFY(run.ready());
    // The callback runs while the first box is up, so the controller exists before Done starts the
    // next attempt. The queued No then declines the confirmation.
    run.boxes().answer(BoxDriver::Done, [&run] { QVERIFY(run.addController()); });
    run.boxes().answer(BoxDriver::No);
    run.press();
    E2E_COMPARE_LINES(run.story(), QStringList({notFoundLine, hintCdcOrDfu, boxTitle})
                                       + foundAndRead() << notPerformed);
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, getRun}));
    // Both requests come from the second attempt, the scan and then the status read; the first
    // attempt had no controller to ask.
    QCOMPARE(run.controllerRequests(), (QStringList{"1001", "1001"}));
    QCOMPARE(run.leftovers(), QStringList());
}

void E2eDiscovery::statusNotRead()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    ReplyRule withheld;
    withheld.request = QByteArray::fromHex("1001");
    withheld.action = "none";
    withheld.occurrence = 2;   // the scan's request is answered, the status request is not
    QVERIFY(run.sim().addRule(Run::controllerPort, withheld));
    run.press();
    E2E_COMPARE_LINES(run.story(), (QStringList{">> ZID Controller found.",
                                                "Error: Could not get Controller status.",
                                                "Update not performed.", terminated}));
    // The second 1001 is the withheld status request, and the run ends with terminated rather than
    // the usual not-performed line.
    QCOMPARE(run.controllerRequests(), (QStringList{"1001", "1001"}));
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun}));
    QCOMPARE(run.leftovers(), QStringList());
}

void E2eDiscovery::confirmationNo_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<BoxDriver::Answer>("answer");
    // The rows hold a version below, equal to, above and at the top of the v89 target, and each
    // uses a different way to decline.
    QTest::newRow("older, No") << 88 << BoxDriver::No;
    QTest::newRow("same version, No") << 89 << BoxDriver::No;
    QTest::newRow("newer, Escape") << 300 << BoxDriver::Escape;
    QTest::newRow("highest, closed") << 65535 << BoxDriver::Close;
}

// The versions are not compared; answering No touches nothing more.
void E2eDiscovery::confirmationNo()
{
    QFETCH(int, version);
    QFETCH(BoxDriver::Answer, answer);
    Run run;
    QVERIFY(run.ready());
    ControllerConfig config;
    config.firmwareVersion = version;
    QVERIFY(run.addController(config));
    run.boxes().answer(answer);
    run.press();
    E2E_COMPARE_LINES(run.story(), foundAndRead(version) << notPerformed);

    const BoxDriver::Showing box = run.boxes().showings().value(0);
    QCOMPARE(box.title, QString("CONFIRMATION"));
    // %1 takes the controller's version, while the target v89 stays fixed whatever the controller
    // reports.
    QCOMPARE(box.text, QString("This will change your ZAV ZID Controller Firmware from v%1 to "
                               "v89.\nDo not disconnect during process.")
                           .arg(version));
    QCOMPARE(box.informativeText, QString("Are you sure?"));
    QCOMPARE(box.buttons, (QStringList{"No", "Yes"}));
    QCOMPARE(run.controllerRequests(), (QStringList{"1001", "1001"}));
    // Declining leaves the controller in firmware mode, because no switch to the bootloader was
    // made.
    QCOMPARE(run.sim().controllerMode(), QString("firmware"));
    QCOMPARE(run.leftovers(), QStringList());
}

// In the bootloader and the reset does not bring it back: the direct confirmation.
void E2eDiscovery::directConfirmationNo()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    QVERIFY(run.sim().setControllerFault("startInBootloader"));
    QVERIFY(run.sim().addDfuFault("reset", "output", 1, 1, "dfu-programmer: reset failed.\n"));
    run.boxes().answer(BoxDriver::No);
    run.press();
    E2E_COMPARE_LINES(run.story(),
                      (QStringList{">> Currently in Controller programming mode",
                                   "Warning: Controller could not be rebooted. Directly updating",
                                   confirmation, notPerformed}));
    const BoxDriver::Showing box = run.boxes().showings().value(0);
    QCOMPARE(box.title, QString("CONFIRMATION"));
    QCOMPARE(box.text, QString("This will change your ZAV ZID Controller Firmware from an unknown "
                               "version to v89.\nDo not disconnect during process."));
    QCOMPARE(box.informativeText, QString("Are you sure?"));
    QCOMPARE(box.buttons, (QStringList{"No", "Yes"}));
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, resetRun}));
    // An empty transcript shows that the direct path sends nothing to the controller port before
    // asking.
    QVERIFY(run.transcript().isEmpty());
    QCOMPARE(run.sim().controllerMode(), QString("bootloader"));
    QCOMPARE(run.leftovers(), QStringList());
}

void E2eDiscovery::readFirmwareVersion_data()
{
    QTest::addColumn<bool>("controller");
    QTest::addColumn<bool>("answersStatus");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("lines");
    // The rows are no controller with result -1, a withheld status with -4, and a success that
    // returns the version and logs one line.
    QTest::newRow("no controller") << false << false << -1 << QStringList();
    QTest::newRow("status unanswered") << true << false << -4 << QStringList();
    QTest::newRow("version 300") << true << true << 300 << QStringList{"Found UCDFWV: 300"};
}

// Nothing calls it in the program; it reports by its result and logs only a success.
void E2eDiscovery::readFirmwareVersion()
{
    QFETCH(bool, controller);
    QFETCH(bool, answersStatus);
    QFETCH(int, result);
    QFETCH(QStringList, lines);
    Run run;
    QVERIFY(run.ready());
    ControllerConfig config;
    config.firmwareVersion = 300;
    if (controller)
        QVERIFY(run.addController(config));
    if (!answersStatus) {
        ReplyRule withheld;
        withheld.request = QByteArray::fromHex("1001");
        withheld.action = "none";
        withheld.occurrence = 2;
        // With no controller the short-circuit skips addRule, so that row has no rule to add.
        QVERIFY(!controller || run.sim().addRule(Run::controllerPort, withheld));
    }
    // The window method is called directly, without a press, so no boxes appear and only its
    // return value and log are checked.
    QCOMPARE(run.window().readFirmwareVersion(), result);
    QCOMPARE(run.log(), lines);
    QCOMPARE(run.leftovers(), QStringList());
}

// QTEST_MAIN supplies main, which runs every private slot in order with a QApplication-style
// instance.
QTEST_MAIN(E2eDiscovery)
#include "e2e_discovery.moc"
