// The fixed waits of the sensor update and of the controller's set-up, read off the
// simulator's own clock: a wait starts after the reply to the request before it, so that
// request and the one after the wait lie at least the wait apart. The run's total would hide
// a wait cut short behind the scans and the other waits.
#include <QTest>

#include "sensor_fixture.h"

using namespace sensore2e;

namespace {

struct Wait {
    int after;   // index, in the controller's requests, of the request before the wait
    int ms;
};

}   // namespace

Q_DECLARE_METATYPE(QList<Wait>)

class E2eSensorPlantedWaits : public QObject
{
    Q_OBJECT
private slots:
    void fixedWaits_data();
    void fixedWaits();
};

void E2eSensorPlantedWaits::fixedWaits_data()
{
    QTest::addColumn<QList<ReplyRule>>("rules");
    QTest::addColumn<BoxDriver::Answer>("answer");
    QTest::addColumn<QStringList>("story");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QList<Wait>>("waits");

    // Every refusal answers at once, so only the wait lies between a request and the next.
    QTest::newRow("status and set-up refused once, start programming refused")
        << QList<ReplyRule>{rule("2000", "dataCode", 1, 0x21), rule("1100", "dataCode", 0, 0x41),
                            rule("2011", "dataCode", 1, 0x41), rule("200507", "dataCode", 1, 0x41)}
        << BoxDriver::Yes
        << (foundAndRead() << "Error: Could not enter ZQ programming mode.a" << notPerformed << terminated)
        << QStringList{"1001", "2023", "2000", "2000", "10ae", "1100",
                       "1001", "2023", "200f", "2011", "2011", "200507", "200507"}
        // 3 s after cmd20_23, 500 ms before the second status, 10 ms between enter and start
        // programming; in the set-up 3 s after cmd20_23 and 500 ms before each second command.
        << QList<Wait>{{1, 3000}, {2, 500}, {4, 10}, {7, 3000}, {9, 500}, {11, 500}};
    QTest::newRow("all acknowledged, answered No")
        << QList<ReplyRule>{} << BoxDriver::No << (foundAndRead() << notPerformed << terminated)
        << (statusRequests() + setupRequests()) << QList<Wait>{{1, 3000}, {4, 3000}};
}

void E2eSensorPlantedWaits::fixedWaits()
{
    QFETCH(QList<ReplyRule>, rules);
    QFETCH(BoxDriver::Answer, answer);
    QFETCH(QStringList, story);
    QFETCH(QStringList, sent);
    QFETCH(QList<Wait>, waits);

    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    for (const ReplyRule &r : rules)
        QVERIFY(run.addRule(r));
    run.boxes().answer(answer);
    if (answer == BoxDriver::Yes)
        QTest::ignoreMessage(QtDebugMsg, "43135012110");
    run.press();
    SENSOR_COMPARE_LINES(run.story(), story);
    SENSOR_COMPARE_LINES(run.controllerRequests(), sent);

    const QList<qint64> times = run.sim().transcriptTimes(Run::controllerPort);
    QCOMPARE(times.size(), sent.size());
    QStringList shown;
    for (int i = 0; i < sent.size(); ++i)
        shown << QStringLiteral("%1 ms  %2").arg(times.at(i) - times.first(), 6).arg(sent.at(i));
    for (const Wait &w : waits) {
        const qint64 gap = times.at(w.after + 1) - times.at(w.after);
        QVERIFY2(gap >= w.ms, qPrintable(QStringLiteral("%1 ms from %2 to %3, at least %4 expected:\n")
                                             .arg(gap)
                                             .arg(sent.at(w.after), sent.at(w.after + 1))
                                             .arg(w.ms)
                                         + shown.join('\n')));
        qInfo("%s to %s: %lld ms", qPrintable(sent.at(w.after)), qPrintable(sent.at(w.after + 1)), gap);
    }
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eSensorPlantedWaits)
#include "e2e_sensor_planted_waits.moc"
