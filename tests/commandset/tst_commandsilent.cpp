// The wrappers on a controller that stays silent: every wait is receivePacket's own
// 20 attempts of the 25 ms port time-outs, about one second.
#include <QtTest>

#include "linkfixture.h"
#include "wrappertable.h"

class TestCommandSilent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(linkWorks(), "no status exchange with the simulator"); }
    void noAnswer_data();
    void noAnswer();
    void waitForAckOnASilentLine();
    void waitForAckOnALateCompletion();
    void waitForAckReceivesOnce();
    void peakOfQuery10_10LastAnswerMissing();
};

void TestCommandSilent::noAnswer_data()
{
    QTest::addColumn<int>("index");
    const QList<WrapperCase> &cases = wrapperCases();
    for (int i = 0; i < cases.size(); ++i)
        if (cases.at(i).kind != WrapperCase::SendOnly)
            QTest::newRow(cases.at(i).name) << i;
    QTest::newRow("syncDeviceClock") << -1;
}

void TestCommandSilent::noAnswer()
{
    QFETCH(int, index);
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    const QByteArray request = index < 0 ? QByteArray::fromHex("200f")
                                         : QByteArray::fromHex(wrapperCases().at(index).request);
    QVERIFY(link.addRule(silentRule(request)));

    Packet packet = {};
    QElapsedTimer clock;
    clock.start();
    const int result = index < 0 ? syncDeviceClock(link.port())
                                 : wrapperCases().at(index).call(link.port(), &packet);
    QCOMPARE(result, -1);
    // 20 attempts of 25 + 25 ms each on a silent line: never less than one second.
    QVERIFY2(clock.elapsed() >= 1000, "gave up before its 20 attempts");
    QCOMPARE(link.transcript().size(), 1);
}

void TestCommandSilent::waitForAckOnASilentLine()
{
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    QVERIFY(link.sim().setMemory(controllerPort, 0, {}, -1));   // the erase never completes
    QCOMPARE(startMemoryErase(link.port()), 0);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(waitForAck(link.port()), 1);
    const qint64 waited = clock.elapsed();
    // One receivePacket on a silent line; the upper bound only says that it returns (that it
    // is one receive is checked by waitForAckReceivesOnce).
    QVERIFY2(waited >= 1000 && waited < 3000, qPrintable(QString::number(waited)));
    QCOMPARE(waitForAck(link.port()), 1);
    QCOMPARE(link.transcript().size(), 1);
}

// The erase's completion ACK comes seconds after the request; the caller asks again
// while nothing arrived.
void TestCommandSilent::waitForAckOnALateCompletion()
{
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    QVERIFY(link.sim().setMemory(controllerPort, 0, {}, 2500));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(startMemoryErase(link.port()), 0);

    int silentCalls = 0;
    int result;
    while ((result = waitForAck(link.port())) == 1 && silentCalls < 10)
        ++silentCalls;
    QCOMPARE(result, 0);
    QVERIFY(silentCalls >= 1);
    // The simulator's coarse timer may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= 2300, qPrintable(QString("%1 ms, %2 silent calls").arg(clock.elapsed()).arg(silentCalls)));
}

// Twenty stray bytes use up the twenty attempts of one receivePacket, so a call returns 1
// and leaves the ACK behind them to the next call. Counted in bytes, not in time.
void TestCommandSilent::waitForAckReceivesOnce()
{
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    const QByteArray ack = frameOf(QByteArray(1, char(0x40)));
    QVERIFY(link.sim().setMemory(controllerPort, 0, {}, -1));   // no completion ACK of its own
    QVERIFY(link.addRule(rawRule(QByteArray::fromHex("2a08"), QByteArray(20, char(0x55)) + ack)));
    QCOMPARE(startMemoryErase(link.port()), 0);
    QTRY_COMPARE(link.transcript().size(), 1);   // the strays and the ACK are on their way
    QCOMPARE(waitForAck(link.port()), 1);
    QCOMPARE(waitForAck(link.port()), 0);
}

void TestCommandSilent::peakOfQuery10_10LastAnswerMissing()
{
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    const QByteArray request = QByteArray::fromHex("1010");
    QVERIFY(link.addRule(silentRule(request, 100)));
    QVERIFY(link.addRule(replyRule(request, 0x10, QByteArray::fromHex("000080"))));
    QCOMPARE(peakOfQuery10_10(link.port()), -1);
    QCOMPARE(link.transcript().size(), 100);
}

QTEST_GUILESS_MAIN(TestCommandSilent)
#include "tst_commandsilent.moc"
