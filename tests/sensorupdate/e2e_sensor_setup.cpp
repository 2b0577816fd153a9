// The controller's set-up after a run (here one answered No): silent whatever the
// controller answers, cmd20_11 and cmd20_05 (7) sent once more 500 ms after a refusal,
// every step taken whatever the one before it gave.
#include <QTest>

#include "sensor_fixture.h"

using namespace sensore2e;

class E2eSensorSetup : public QObject
{
    Q_OBJECT
private slots:
    void setup_data();
    void setup();
};

void E2eSensorSetup::setup_data()
{
    QTest::addColumn<QList<ReplyRule>>("rules");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("atLeastMs");
    // The update's 3 s and the set-up's 3 s are in every row.
    QTest::newRow("all acknowledged") << QList<ReplyRule>{} << setupRequests() << 6000;
    QTest::newRow("2011 and 2005 refused")
        << QList<ReplyRule>{rule("2011", "dataCode", 0, 0x41), rule("200507", "none")}
        << QStringList{"1001", "2023", "200f", "2011", "2011", "200507", "200507"} << 7000;
    QTest::newRow("refused once each")
        << QList<ReplyRule>{rule("2011", "badChecksum", 1), rule("200507", "dataCode", 1, 0x20)}
        << QStringList{"1001", "2023", "200f", "2011", "2011", "200507", "200507"} << 7000;
    // The set-up's 2023 (the second one of the run) and the clock go unanswered: not noticed.
    QTest::newRow("2023 and the clock unanswered")
        << QList<ReplyRule>{rule("2023", "none", 2), rule("200f", "none")} << setupRequests() << 6000;
}

void E2eSensorSetup::setup()
{
    QFETCH(QList<ReplyRule>, rules);
    QFETCH(QStringList, sent);
    QFETCH(int, atLeastMs);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    for (const ReplyRule &r : rules)
        QVERIFY(run.addRule(r));
    run.boxes().answer(BoxDriver::No);
    run.press();
    SENSOR_COMPARE_LINES(run.story(), foundAndRead() << notPerformed << terminated);
    SENSOR_COMPARE_LINES(run.controllerRequests(), statusRequests() + sent);
    QVERIFY2(run.elapsedMs() >= atLeastMs, qPrintable(QString::number(run.elapsedMs())));
    // The clock request carried a time (an unanswered request still takes effect).
    QVERIFY(run.sim().state(Run::controllerPort).value("ticks").toDouble() > 0);
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eSensorSetup)
#include "e2e_sensor_setup.moc"
