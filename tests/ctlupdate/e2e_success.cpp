// The successful update from the controller's firmware: the log, the boxes, the requests
// with the restored channel and the clock, the flashed identity and the files left.
#include <QDateTime>
#include <QFile>
#include <QTest>

#include "devicelink/deviceclock.h"
#include "e2e_fixture.h"

using namespace e2e;

// Lets the QList<ReplyRule> column be stored and fetched by QTest.
Q_DECLARE_METATYPE(ReplyRule)

namespace {

// The fixed waits of a successful update: 5 s before the bootloader loop, 2 s in the reboot.
const int fixedWaitsMs = 5000 + 2000;

// mid(4) drops the four-digit request code "200f" and parses the rest as hex; the request must be
// exactly 16 characters, which leaves 12 hex digits of ticks, and anything else returns -1.
qint64 ticksOf(const QString &clockRequest)
{
    bool ok = false;
    const qint64 ticks = clockRequest.mid(4).toLongLong(&ok, 16);
    return ok && clockRequest.size() == 16 ? ticks : -1;
}
}   // namespace

class E2eSuccess : public QObject
{
    Q_OBJECT
private slots:
    void success_data();
    void success();
};

void E2eSuccess::success_data()
{
    QTest::addColumn<QList<ReplyRule>>("rules");
    QTest::addColumn<bool>("staleTmp");

    QTest::newRow("plain") << QList<ReplyRule>() << false;
    // The ACK to 10 ae arrives with a corrupt checksum, yet the row expects the same successful
    // story, so the switch must still take it as accepted.
    ReplyRule badChecksum;
    badChecksum.request = QByteArray::fromHex("10ae");
    badChecksum.action = "badChecksum";
    QTest::newRow("ACK with a bad checksum") << QList<ReplyRule>{badChecksum} << false;
    // The stale 100000-byte "tmp" is written before press(); the update must run past it and still
    // leave no "tmp" behind.
    QTest::newRow("tmp of an earlier run") << QList<ReplyRule>() << true;
}

void E2eSuccess::success()
{
    QFETCH(QList<ReplyRule>, rules);
    QFETCH(bool, staleTmp);
    Run run;
    QVERIFY(run.ready());
    ControllerConfig config;
    config.controllerId = QByteArray::fromHex("AB00EF0123");
    // The box text below shows this version as v258, because 0x0102 is 258 in decimal.
    config.firmwareVersion = 0x0102;
    config.zigbeeChannel = 0x1A;
    config.pairings = QByteArray::fromHex("0102030405060708");
    QVERIFY(run.addController(config));
    for (const ReplyRule &r : rules)
        QVERIFY(run.sim().addRule(Run::controllerPort, r));
    if (staleTmp) {
        QFile tmp(run.path("tmp"));
        QVERIFY(tmp.open(QIODevice::WriteOnly));
        QVERIFY(tmp.write(QByteArray(100000, 'x')) == 100000);
    }
    run.boxes().answer(BoxDriver::Yes);
    run.press();

    E2E_COMPARE_LINES(run.story(), foundAndRead(0x0102)
                                       << boxTitle << progressHidden
                                       << ">> ZID Controller firmware updated to v89."
                                       << ">> Update process successful.");
    // Two boxes are shown: the confirmation answered Yes, then the progress box.
    const QList<BoxDriver::Showing> boxes = run.boxes().showings();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0).text, QString("This will change your ZAV ZID Controller Firmware from v258 "
                                       "to v89.\nDo not disconnect during process."));
    QCOMPARE(boxes.at(1).title, QString("ZID Controller Firmware Update"));
    QCOMPARE(boxes.at(1).text, QString("Updating Firmware..."));
    QCOMPARE(boxes.at(1).informativeText, QString("Do not disconnect."));
    // The progress box has no buttons, so the user cannot dismiss it during the flash.
    QCOMPARE(boxes.at(1).buttons, QStringList());

    // Status, programming mode, bootloader; the reboot's scan and 20 23; then the set-up.
    QStringList requests = run.controllerRequests();
    // 18 = 6 requests before the set-up (1001, 1001, 10ae, 12, 1001, 2023), 4 set-up requests
    // (1001, 20081a, 200f, 102f) and 8 pairing erases.
    QCOMPARE(requests.size(), 18);
    // Index 8 is the clock request. Its payload depends on the moment it was sent, so it is kept
    // for the range check and replaced by its bare code for the exact compare; these requests are
    // not passed through masked().
    const QString clock = requests.at(8);
    requests[8] = "200f";
    // 20081a carries the configured channel 0x1A.
    QCOMPARE(requests, (QStringList{"1001", "1001", "10ae", "12", "1001", "2023", "1001", "20081a",
                                    "200f", "102f", "200a00", "200a01", "200a02", "200a03",
                                    "200a04", "200a05", "200a06", "200a07"}));
    // The clock is the PC's time when the set-up sent it.
    const qint64 sent = ticksOf(clock);
    // The ticks must lie between deviceTicks of the press and of the end of the run.
    QVERIFY2(sent >= deviceTicks(run.pressedAt()) && sent <= deviceTicks(run.endedAt()),
             qPrintable(clock));

    // Starting from the firmware there is only one reset run, at the end.
    QCOMPARE(run.sim().dfuRuns(),
             (QList<QStringList>{getRun, getRun, eraseRun, flashRun, resetRun}));
    QVERIFY(run.sim().flashWritten());
    const QByteArray flash = run.sim().flashImage();
    QCOMPARE(flash.mid(0xEFE1, 5), config.controllerId);
    // The length is 0xEFE1 - 0x74BE, so this span ends right before the identity, and every byte
    // in it must read 0xFF.
    QCOMPARE(flash.mid(0x74BE, 0xEFE1 - 0x74BE), QByteArray(0xEFE1 - 0x74BE, char(0xFF)));
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.sim().controllerMode(), QString("firmware"));
    QCOMPARE(run.leftovers(), QStringList());

    // Printed for information only; nothing here passes or fails. The overhead is the wall time
    // minus the 7000 ms of fixed waits.
    qInfo("successful update: %lld ms wall time; fixed waits %d ms; overhead beyond them %lld ms "
          "(tool runs, scans and requests)",
          run.elapsedMs(), fixedWaitsMs, run.elapsedMs() - fixedWaitsMs);
}

QTEST_MAIN(E2eSuccess)
#include "e2e_success.moc"
