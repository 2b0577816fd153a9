// The other roads to a successful update: from a controller already in its bootloader that
// comes back, the direct path from the bootloader, and a bootloader reported after Done.
#include <QFile>
#include <QTest>

#include "e2e_fixture.h"

using namespace e2e;

namespace {
const QStringList flashedAndSetUp{boxTitle, progressHidden,
                                  ">> ZID Controller firmware updated to v89.",
                                  ">> Update process successful."};
const QStringList pairingErase{"200a00", "200a01", "200a02", "200a03",
                               "200a04", "200a05", "200a06", "200a07"};

}   // namespace

class E2eRoads : public QObject
{
    Q_OBJECT
private slots:
    void fromBootloaderRebooted();
    void directFromBootloader();
    void bootloaderReportedAfterDone();
};

// The reset brings it back: the normal road follows the two lines.
void E2eRoads::fromBootloaderRebooted()
{
    Run run;
    QVERIFY(run.ready());
    ControllerConfig config;
    config.controllerId = QByteArray::fromHex("0000000001");
    QVERIFY(run.addController(config));
    QVERIFY(run.sim().setControllerFault("startInBootloader"));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(), QStringList({">> Currently in Controller programming mode",
                                                ">> Controller rebooted."})
                                       + foundAndRead() + flashedAndSetUp);
    QCOMPARE(run.sim().dfuRuns(),
             (QList<QStringList>{getRun, resetRun, getRun, eraseRun, flashRun, resetRun}));
    QCOMPARE(masked(run.controllerRequests()),
             QStringList({"1001", "2023", "1001", "1001", "10ae", "12", "1001", "2023", "1001",
                          "20080f", "200f", "102f"})
                 + pairingErase);
    QCOMPARE(run.sim().flashImage().mid(0xEFE1, 5), config.controllerId);
    QCOMPARE(run.leftovers(), QStringList());
}

// The reset fails, so the image carries 02 00 00 00 00 and no channel is set: none is known.
void E2eRoads::directFromBootloader()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    QVERIFY(run.sim().setControllerFault("startInBootloader"));
    QVERIFY(run.sim().addDfuFault("reset", "output", 1, 1, "dfu-programmer: reset failed.\n"));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(),
                      QStringList({">> Currently in Controller programming mode",
                                   "Warning: Controller could not be rebooted. Directly updating",
                                   confirmation})
                          + flashedAndSetUp);
    QCOMPARE(run.sim().dfuRuns(),
             (QList<QStringList>{getRun, resetRun, getRun, eraseRun, flashRun, resetRun}));
    // No status request, no switch, no 20 08: only the reboot and the set-up reach the port.
    QCOMPARE(masked(run.controllerRequests()),
             QStringList({"1001", "2023", "1001", "200f", "102f"}) + pairingErase);
    QCOMPARE(run.sim().flashImage().mid(0xEFE1, 5), QByteArray::fromHex("0200000000"));
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.leftovers(), QStringList());
}

// The first query after the switch misses the bootloader; after Done the next one sees it.
void E2eRoads::bootloaderReportedAfterDone()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    QVERIFY(run.sim().addDfuFault("get", "output", 2, 1, "dfu-programmer: no device present.\n"));
    run.boxes().answer(BoxDriver::Yes);
    run.boxes().answer(BoxDriver::Done);
    run.press();
    E2E_COMPARE_LINES(run.story(), foundAndRead()
                                       << "Error: Could not find Controller (1)."
                                       << "       Plug in ZID controller and/or install DFU USB driver."
                                       << boxTitle << flashedAndSetUp);
    QCOMPARE(run.sim().dfuRuns(),
             (QList<QStringList>{getRun, getRun, getRun, eraseRun, flashRun, resetRun}));
    QCOMPARE(masked(run.controllerRequests()),
             QStringList({"1001", "1001", "10ae", "12", "1001", "2023", "1001", "20080f", "200f",
                          "102f"})
                 + pairingErase);
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eRoads)
#include "e2e_roads.moc"
