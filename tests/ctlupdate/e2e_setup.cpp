// The ways out of the set-up after a good flash: each step that fails ends the run, and
// the steps after it are not tried.
#include <QFile>
#include <QTest>

#include "e2e_fixture.h"

using namespace e2e;

// Lets QTest data columns carry a ReplyRule; addColumn<ReplyRule> and QFETCH need the type
// registered.
Q_DECLARE_METATYPE(ReplyRule)

namespace {
// Requests every row shares before the set-up's first one; the recorded list goes through masked()
// and must equal this prefix followed by the row's afterFlash.
const QStringList untilFlash{"1001", "1001", "10ae", "12", "1001", "2023"};
}   // namespace

class E2eSetup : public QObject
{
    Q_OBJECT
private slots:
    void setupFails_data();
    void setupFails();
};

void E2eSetup::setupFails_data()
{
    QTest::addColumn<ReplyRule>("fault");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("afterFlash");   // requests of the set-up

    // The set-up's scan is the fourth 10 01: discovery, status, the reboot's scan, then it.
    QTest::newRow("not found") << rule("1001", "none", 4) << "Error: Controller not found in system."
                               << QStringList{"1001"};
    // Each row fails one step, and its afterFlash list ends with the failing request, so any later
    // step that was still tried would lengthen the list and fail the compare.
    QTest::newRow("channel") << rule("2008", "none") << "Error: Could not set Controller zigbee channel."
                             << QStringList{"1001", "2008 17"};
    // Here a reply does arrive, but it carries a different data code, so this row covers a wrong
    // answer rather than silence.
    QTest::newRow("clock") << rule("200f", "dataCode", 0, 0x41) << "Error: Could not set Controller time."
                           << QStringList{"1001", "2008 17", "200f"};
    QTest::newRow("events") << rule("102f", "badChecksum") << "Error: Could not erase Controller events."
                            << QStringList{"1001", "2008 17", "200f", "102f"};
    // Slots 0 to 2 are erased before slot 3 fails, so the list stops at 200a03 and never reaches
    // 200a07.
    QTest::newRow("pairing slot 3")
        << rule("200a03", "none") << "Error: Could not erase Controller paired sensors."
        << QStringList{"1001", "2008 17", "200f", "102f", "200a00", "200a01", "200a02", "200a03"};
}

void E2eSetup::setupFails()
{
    QFETCH(ReplyRule, fault);
    QFETCH(QString, error);
    QFETCH(QStringList, afterFlash);
    Run run;
    QVERIFY(run.ready());
    ControllerConfig config;
    config.zigbeeChannel = 0x17;
    QVERIFY(run.addController(config));
    // The fault is added after the controller exists and before press(), so it is in place for the
    // whole run.
    QVERIFY(run.sim().addRule(Run::controllerPort, fault));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    // The firmware line comes before the error, so each failure is checked after a good flash and
    // not instead of it.
    E2E_COMPARE_LINES(run.story(), foundAndRead() << boxTitle << progressHidden
                                                  << ">> ZID Controller firmware updated to v89."
                                                  << error << terminated);
    // The data rows write the channel payload apart from its code for readability; removing the
    // space turns "2008 17" into "200817", matching the channel 0x17 configured above.
    QStringList expected = untilFlash;
    for (const QString &r : afterFlash)
        expected << QString(r).remove(' ');
    QCOMPARE(masked(run.controllerRequests()), expected);
    // The flash stays written even though the set-up failed afterwards.
    QVERIFY(run.sim().flashWritten());
    // "tmp" must also be gone on this way out, not only after a success.
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eSetup)
#include "e2e_setup.moc"
