// Runs that succeed after failed receive attempts: the last attempt that the table allows
// still counts, and only the attempts after a second half and after a verify request log ".".
#include <QTest>

#include "sensor_fixture.h"

using namespace sensore2e;

class E2eSensorRetries : public QObject
{
    Q_OBJECT
private slots:
    void retried_data();
    void retried();
};

void E2eSensorRetries::retried_data()
{
    QTest::addColumn<QList<ReplyRule>>("rules");
    QTest::addColumn<QStringList>("story");
    QTest::newRow("startUpdate: 99 failed attempts")
        << QList<ReplyRule>{garbledFirst("1105", 99)} << succeeded();
    QTest::newRow("first half of page 6: 99 failed attempts")
        << QList<ReplyRule>{garbledFirst("1101", 99, 7)} << succeeded();
    QTest::newRow("second half of the last page: 99 failed attempts")
        << QList<ReplyRule>{garbledFirst("1102", 99, 240)} << succeeded(99);
    QTest::newRow("last block: 499 failed attempts")
        << QList<ReplyRule>{garbledFirst("1103", 499, 480)} << succeeded(499);
    QTest::newRow("a few after a second half and after a block")
        << QList<ReplyRule>{garbledFirst("1102", 2, 1), garbledFirst("1103", 3, 10)} << succeeded(5);
    // Bytes ahead of a frame are skipped inside one attempt.
    ReplyRule stray = rule("1102", "stray", 3);
    stray.bytes = QByteArray::fromHex("001122ff");
    QTest::newRow("stray bytes ahead of a reply") << QList<ReplyRule>{stray} << succeeded();
}

void E2eSensorRetries::retried()
{
    QFETCH(QList<ReplyRule>, rules);
    QFETCH(QStringList, story);
    checkRun(rules, story,
             programmingRequests() + pageRequests(0, 240) + verifyRequests(0, 480) + QStringList{"1110"});
}

QTEST_MAIN(E2eSensorRetries)
#include "e2e_sensor_retries.moc"
