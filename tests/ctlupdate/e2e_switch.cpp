// The switch to the bootloader and the wait for it: a refused switch, a bootloader that
// dfu-programmer does not report (the stand-in and Debian's real tool without a device).
#include <QFile>
#include <QTest>

#include "e2e_fixture.h"

using namespace e2e;

Q_DECLARE_METATYPE(BoxDriver::Answer)
Q_DECLARE_METATYPE(ReplyRule)

namespace {
const char *const notFound = "Error: Could not find Controller (1).";
const char *const hintDfu = "       Plug in ZID controller and/or install DFU USB driver.";
}   // namespace

class E2eSwitch : public QObject
{
    Q_OBJECT
private slots:
    void switchRefused_data();
    void switchRefused();
    void bootloaderNotReported_data();
    void bootloaderNotReported();
    void doneRepeatsOnlyTheModeQuery();
    void realDfuProgrammerWithoutDevice();
};

void E2eSwitch::switchRefused_data()
{
    QTest::addColumn<QList<ReplyRule>>("rules");
    QTest::addColumn<QString>("answer");
    const QString still = ">> Controller still functioning normally.";
    const QString lost = "Fatal Error: Controller not found in system.";
    QTest::newRow("no reply") << QList<ReplyRule>{rule("10ae", "none")} << still;
    QTest::newRow("not an ACK") << QList<ReplyRule>{rule("10ae", "dataCode", 0, 0x41)} << still;
    ReplyRule garbled = rule("10ae", "raw");
    garbled.bytes = QByteArray::fromHex("33330001410000");   // dataCode 41, checksum 0000
    QTest::newRow("bad checksum, not an ACK") << QList<ReplyRule>{garbled} << still;
    // Third 10 01 is the reboot's scan.
    QTest::newRow("no reply, then not found")
        << QList<ReplyRule>{rule("10ae", "none"), rule("1001", "none", 3)} << lost;
}

// The consequence comes before the reboot's answer; the port is closed and no 12 is sent.
void E2eSwitch::switchRefused()
{
    QFETCH(QList<ReplyRule>, rules);
    QFETCH(QString, answer);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    for (const ReplyRule &r : rules)
        QVERIFY(run.sim().addRule(Run::controllerPort, r));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(), foundAndRead()
                                       << "Error: Could not enter Controller programming mode."
                                       << "Update not performed." << answer << terminated);
    QCOMPARE(run.controllerRequests().mid(0, 4), (QStringList{"1001", "1001", "10ae", "1001"}));
    QVERIFY(!run.controllerRequests().contains("12"));
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, resetRun}));
    QCOMPARE(run.sim().controllerMode(), QString("firmware"));
    QCOMPARE(run.leftovers(), QStringList());
}

void E2eSwitch::bootloaderNotReported_data()
{
    QTest::addColumn<BoxDriver::Answer>("answer");
    QTest::newRow("Cancel") << BoxDriver::Cancel;
    QTest::newRow("Escape") << BoxDriver::Escape;
    QTest::newRow("closed") << BoxDriver::Close;
}

// The controller leaves its port but never shows in the bootloader.
void E2eSwitch::bootloaderNotReported()
{
    QFETCH(BoxDriver::Answer, answer);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    QVERIFY(run.sim().setControllerFault("noBootloader"));
    run.boxes().answer(BoxDriver::Yes);
    run.boxes().answer(answer);
    run.press();
    E2E_COMPARE_LINES(run.story(), foundAndRead() << notFound << hintDfu << boxTitle << notPerformed);

    const BoxDriver::Showing box = run.boxes().showings().value(1);
    QCOMPARE(box.title, QString("ZID Controller Firmware Update"));
    QCOMPARE(box.text, QString("Plug in ZID controller and/or install DFU USB driver."));
    QCOMPARE(box.informativeText, QString());   // not the confirmation's "Are you sure?"
    QCOMPARE(box.buttons, (QStringList{"Cancel", "Done"}));
    QCOMPARE(run.controllerRequests(), (QStringList{"1001", "1001", "10ae", "12"}));
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, getRun}));
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.leftovers(), QStringList());
}

// Done in the bootloader retry box: only the mode query again, no tool check, no scan.
void E2eSwitch::doneRepeatsOnlyTheModeQuery()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    QVERIFY(run.sim().setControllerFault("noBootloader"));
    run.boxes().answer(BoxDriver::Yes);
    // The tool check is not repeated: a missing tool now fails the query, not the check.
    run.boxes().answer(BoxDriver::Done, [&run] { QFile::remove(run.path("dfu-programmer.exe")); });
    run.boxes().answer(BoxDriver::Cancel);
    run.press();
    E2E_COMPARE_LINES(run.story(), foundAndRead() << notFound << hintDfu << boxTitle << notFound
                                                  << hintDfu << boxTitle << notPerformed);
    QCOMPARE(run.controllerRequests(), (QStringList{"1001", "1001", "10ae", "12"}));
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, getRun}));
    QCOMPARE(run.leftovers(), QStringList());
}

// Debian's dfu-programmer finds no DFU device, so the bootloader is never reported.
void E2eSwitch::realDfuProgrammerWithoutDevice()
{
    Run run(Run::RealDfuProgrammer);
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    run.boxes().answer(BoxDriver::Yes);
    run.boxes().answer(BoxDriver::Cancel);
    run.press();
    E2E_COMPARE_LINES(run.story(), foundAndRead() << notFound << hintDfu << boxTitle << notPerformed);
    QCOMPARE(run.controllerRequests(), (QStringList{"1001", "1001", "10ae", "12"}));
    QCOMPARE(run.sim().controllerMode(), QString("bootloader"));
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eSwitch)
#include "e2e_switch.moc"
