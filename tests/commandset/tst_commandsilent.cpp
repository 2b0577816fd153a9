// The wrappers on a controller that stays silent: every wait is receivePacket's own
// 20 attempts of the 25 ms port time-outs, about one second.
#include <QtTest>

#include "linkfixture.h"
#include "wrappertable.h"

class TestCommandSilent : public QObject
{
    Q_OBJECT

private slots:
    void noAnswer_data();
    void noAnswer();
    void waitForAckOnASilentLine();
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
    QVERIFY(link.ready());
    const QByteArray request = index < 0 ? QByteArray::fromHex("200f")
                                         : QByteArray::fromHex(wrapperCases().at(index).request);
    QVERIFY(link.addRule(silentRule(request)));

    Packet packet = {};
    QElapsedTimer clock;
    clock.start();
    const int result = index < 0 ? syncDeviceClock(link.port())
                                 : wrapperCases().at(index).call(link.port(), &packet);
    QCOMPARE(result, -1);
    QVERIFY2(clock.elapsed() >= 900, "gave up before its 20 attempts");
    QCOMPARE(link.transcript().size(), 1);
}

void TestCommandSilent::waitForAckOnASilentLine()
{
    LinkFixture link;
    QVERIFY(link.ready());
    QVERIFY(link.addRule(silentRule(QByteArray::fromHex("2a08"))));
    QCOMPARE(startMemoryErase(link.port()), 0);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(waitForAck(link.port()), 1);
    const qint64 waited = clock.elapsed();
    QVERIFY2(waited >= 900 && waited < 3000, qPrintable(QString::number(waited)));
    // A caller waiting for the late completion asks again.
    QCOMPARE(waitForAck(link.port()), 1);
    QCOMPARE(link.transcript().size(), 1);
}

void TestCommandSilent::peakOfQuery10_10LastAnswerMissing()
{
    LinkFixture link;
    QVERIFY(link.ready());
    const QByteArray request = QByteArray::fromHex("1010");
    QVERIFY(link.addRule(silentRule(request, 100)));
    QVERIFY(link.addRule(replyRule(request, 0x10, QByteArray::fromHex("000080"))));
    QCOMPARE(peakOfQuery10_10(link.port()), -1);
    QCOMPARE(link.transcript().size(), 100);
}

QTEST_GUILESS_MAIN(TestCommandSilent)
#include "tst_commandsilent.moc"
