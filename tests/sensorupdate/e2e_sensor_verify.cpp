// Failure (3) and the refused exit: a verify block answered wrongly or not at all, and an
// exit request that is not acknowledged after every block passed.
#include <QTest>

#include "sensor_fixture.h"

using namespace sensore2e;

namespace {
ReplyRule verifyReply(int occurrence, const QByteArray &payload)
{
    ReplyRule r = rule("1103", "reply", occurrence, 0x11);
    r.payload = payload;
    return r;
}
}   // namespace

class E2eSensorVerify : public QObject
{
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
};

void E2eSensorVerify::refused_data()
{
    QTest::addColumn<QList<ReplyRule>>("rules");
    QTest::addColumn<QStringList>("story");
    QTest::addColumn<QStringList>("sent");
    const QStringList written = programmingRequests() + pageRequests(0, 240);
    const QStringList exit{"1110"};

    QTest::newRow("block 2: payload[0] not 0x04")
        << QList<ReplyRule>{verifyReply(3, QByteArray::fromHex("05"))} << failedVerify()
        << written + verifyRequests(0, 3) + exit;
    QTest::newRow("block 0: an ACK")
        << QList<ReplyRule>{rule("1103", "dataCode", 1, 0x40)} << failedVerify()
        << written + verifyRequests(0, 1) + exit;
    // A reply without its first byte does not pass, whatever the packet held before.
    QTest::newRow("last block: no payload")
        << QList<ReplyRule>{verifyReply(480, QByteArray())} << failedVerify()
        << written + verifyRequests(0, 480) + exit;
    QTest::newRow("block 1: 500 failed attempts")
        << QList<ReplyRule>{garbledFirst("1103", 500, 2)} << failedVerify(500)
        << written + verifyRequests(0, 2) + exit;
    // Any reply 0x11 [0x04, ...] passes: the bytes after the first are not looked at.
    QTest::newRow("exit not an ACK, verify replies with more bytes")
        << QList<ReplyRule>{rule("1110", "dataCode", 0, 0x41),
                            verifyReply(0, QByteArray::fromHex("04ffee"))}
        << exitRefused() << written + verifyRequests(0, 480) + exit;
    QTest::newRow("exit unanswered")
        << QList<ReplyRule>{rule("1110", "none")} << exitRefused()
        << written + verifyRequests(0, 480) + exit;
}

void E2eSensorVerify::refused()
{
    QFETCH(QList<ReplyRule>, rules);
    QFETCH(QStringList, story);
    QFETCH(QStringList, sent);
    checkRun(rules, story, sent);
}

QTEST_MAIN(E2eSensorVerify)
#include "e2e_sensor_verify.moc"
