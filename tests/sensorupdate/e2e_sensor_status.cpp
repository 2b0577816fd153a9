// The ways out before the image is written: no controller, no sensor status, the answer No.
// Every one is followed by the controller's set-up, and no image file is made.
#include <QTest>

#include "sensor_fixture.h"

using namespace sensore2e;

Q_DECLARE_METATYPE(BoxDriver::Answer)

class E2eSensorStatus : public QObject
{
    Q_OBJECT
private slots:
    void noController();
    void beforeConfirmation_data();
    void beforeConfirmation();
    void declined_data();
    void declined();
};

// Three lines, then the set-up finds no controller either and stays silent.
void E2eSensorStatus::noController()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.sim().addDevice(1, "silent"));
    QVERIFY(run.sim().addDevice(3, "echo"));
    run.press();
    SENSOR_COMPARE_LINES(run.story(), (QStringList{"Error: No UC attached.", notPerformed, terminated}));
    QVERIFY(run.boxes().showings().isEmpty());
    QVERIFY(run.imageFilesSeen().isEmpty());
    QCOMPARE(run.leftovers(), QStringList());
}

void E2eSensorStatus::beforeConfirmation_data()
{
    QTest::addColumn<QList<ReplyRule>>("rules");
    QTest::addColumn<QStringList>("story");
    QTest::addColumn<int>("statusAsks");
    const QStringList noStatus{found, "Error: Could not get ZQ status.", notPerformed, terminated};
    QTest::newRow("no answer twice") << QList<ReplyRule>{rule("2000", "none")} << noStatus << 2;
    QTest::newRow("wrong answer twice") << QList<ReplyRule>{rule("2000", "dataCode", 0, 0x21)} << noStatus << 2;
    ReplyRule shortStatus = rule("2000", "reply", 0, 0x20);
    shortStatus.payload = QByteArray(18, '\x01');   // one byte short of a SensorStatus
    QTest::newRow("short status twice") << QList<ReplyRule>{shortStatus} << noStatus << 2;
    QTest::newRow("bad checksum, then no answer")
        << QList<ReplyRule>{rule("2000", "badChecksum", 1), rule("2000", "none", 2)} << noStatus << 2;
    // One failure, 500 ms later a good answer: no line for the first try.
    QTest::newRow("no answer once") << QList<ReplyRule>{rule("2000", "none", 1)}
                                    << (foundAndRead() << notPerformed << terminated) << 2;
    QTest::newRow("bad checksum once") << QList<ReplyRule>{rule("2000", "badChecksum", 1)}
                                       << (foundAndRead() << notPerformed << terminated) << 2;
}

// The sensor's presence rests on its status reply alone; the second ask ends the run. The
// confirmation, when it comes, is answered No.
void E2eSensorStatus::beforeConfirmation()
{
    QFETCH(QList<ReplyRule>, rules);
    QFETCH(QStringList, story);
    QFETCH(int, statusAsks);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    for (const ReplyRule &r : rules)
        QVERIFY(run.addRule(r));
    if (story.contains(confirmation))
        run.boxes().answer(BoxDriver::No);
    run.press();
    SENSOR_COMPARE_LINES(run.story(), story);
    SENSOR_COMPARE_LINES(run.controllerRequests(), statusRequests(statusAsks) + setupRequests());
    QCOMPARE(run.leftovers(), QStringList());
}

void E2eSensorStatus::declined_data()
{
    QTest::addColumn<BoxDriver::Answer>("answer");
    QTest::addColumn<QByteArray>("sensorId");
    QTest::addColumn<int>("version");
    QTest::newRow("No") << BoxDriver::No << QByteArray::fromHex("0A0B0C0D0E") << 77;
    // Escape and closing the box pick its No button.
    QTest::newRow("Escape") << BoxDriver::Escape << QByteArray::fromHex("0102030405") << 0;
    QTest::newRow("closed") << BoxDriver::Close << QByteArray::fromHex("FFFFFFFFFF") << 0x1234;
}

void E2eSensorStatus::declined()
{
    QFETCH(BoxDriver::Answer, answer);
    QFETCH(QByteArray, sensorId);
    QFETCH(int, version);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController(sensorId, version));
    run.boxes().answer(answer);
    run.press();
    SENSOR_COMPARE_LINES(run.story(), foundAndRead(version) << notPerformed << terminated);
    QCOMPARE(run.boxes().showings().value(0).text,
             QString("This will change your ZAV ZID Sensor Firmware from v%1 to v78.\n"
                     "Do not disconnect during process.")
                 .arg(version));
    SENSOR_COMPARE_LINES(run.controllerRequests(), statusRequests() + setupRequests());
    QVERIFY(run.imageFilesSeen().isEmpty());
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eSensorStatus)
#include "e2e_sensor_status.moc"
