// Failures (1) and (2): startUpdate and the half pages refused, at once or after every
// attempt. Each sends the exit request once, and the controller is set up after it.
#include <QTest>

#include "sensor_fixture.h"
#include "tools/zavsim/wireframe.h"

using namespace sensore2e;

class E2eSensorPages : public QObject
{
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
};

void E2eSensorPages::refused_data()
{
    QTest::addColumn<QList<ReplyRule>>("rules");
    QTest::addColumn<QStringList>("story");
    QTest::addColumn<QStringList>("sent");
    const QStringList start = programmingRequests();
    const QStringList exit{"1110"};

    QTest::newRow("startUpdate not an ACK")
        << QList<ReplyRule>{rule("1105", "dataCode", 0, 0x41)} << failedStart() << start + exit;
    // Failed attempts after startUpdate log nothing.
    QTest::newRow("startUpdate: 100 failed attempts")
        << QList<ReplyRule>{garbledFirst("1105", 100)} << failedStart() << start + exit;
    QTest::newRow("first half of page 0 not an ACK")
        << QList<ReplyRule>{rule("1101", "dataCode", 1, 0x41)} << failedPage()
        << start + QStringList{"11010000"} + exit;
    QTest::newRow("first half of the last page: 100 failed attempts")
        << QList<ReplyRule>{garbledFirst("1101", 100, 240)} << failedPage()
        << start + pageRequests(0, 239) + QStringList{"11017780"} + exit;
    QTest::newRow("second half of page 4 not an ACK")
        << QList<ReplyRule>{rule("1102", "dataCode", 5, 0x41)} << failedPage()
        << start + pageRequests(0, 5) + exit;
    // Each failed attempt after a second half logs "."; then all 100 are used up.
    QTest::newRow("second half of page 0: 100 failed attempts")
        << QList<ReplyRule>{garbledFirst("1102", 100, 1)} << failedPage(100)
        << start + pageRequests(0, 1) + exit;
    // A frame that is not the reply fails at once, attempts left or not.
    ReplyRule oneThenWrong = rule("1102", "raw", 2);
    oneThenWrong.bytes = wire::frame(0x40, QByteArray(), 1) + wire::frame(0x41, QByteArray());
    QTest::newRow("second half of page 1: one failed attempt, then not an ACK")
        << QList<ReplyRule>{oneThenWrong} << failedPage(1) << start + pageRequests(0, 2) + exit;
}

void E2eSensorPages::refused()
{
    QFETCH(QList<ReplyRule>, rules);
    QFETCH(QStringList, story);
    QFETCH(QStringList, sent);
    checkRun(rules, story, sent);
}

QTEST_MAIN(E2eSensorPages)
#include "e2e_sensor_pages.moc"
