// A sensor that goes silent: every receive attempt waits out its full second, and the run
// still ends after the attempts that the request allows (slow: about 100 s a case).
#include <QTest>

#include "sensor_fixture.h"

using namespace sensore2e;

Q_DECLARE_METATYPE(ReplyRule)

class E2eSensorSilent : public QObject
{
    Q_OBJECT
private slots:
    void silent_data();
    void silent();
};

void E2eSensorSilent::silent_data()
{
    QTest::addColumn<ReplyRule>("silence");
    QTest::addColumn<QStringList>("story");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("startUpdate") << rule("1105", "none") << failedStart()
                                 << programmingRequests() + QStringList{"1110"};
    QTest::newRow("second half of page 0") << rule("1102", "none", 1) << failedPage(100)
                                           << programmingRequests() + pageRequests(0, 1) + QStringList{"1110"};
}

void E2eSensorSilent::silent()
{
    QFETCH(ReplyRule, silence);
    QFETCH(QStringList, story);
    QFETCH(QStringList, sent);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    QVERIFY(run.addRule(silence));
    run.boxes().answer(BoxDriver::Yes);
    QTest::ignoreMessage(QtDebugMsg, "43135012110");
    run.press();
    SENSOR_COMPARE_LINES(run.story(), foundAndRead() + story);
    SENSOR_COMPARE_LINES(run.controllerRequests(), statusRequests() + sent + setupRequests());
    // 100 attempts of 20 one-byte reads of 50 ms each, beside the two 3 s waits.
    QVERIFY2(run.elapsedMs() >= 100 * 1000 + 6000, qPrintable(QString::number(run.elapsedMs())));
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eSensorSilent)
#include "e2e_sensor_silent.moc"
