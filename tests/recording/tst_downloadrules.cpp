// Two rules of the memory-module download that faults slipped past: a sensor paired in the
// first pairing slot leaves the status in the dump header as it is, and a slot whose record
// runs a single byte past the reply is lost, not filled from stale bytes.
#include <QtTest>
#include <QApplication>

#include "dumpcheck.h"
#include "recording/recording.h"
#include "tests/commandset/linkfixture.h"
#include "workdir.h"

namespace {

constexpr int sensor = 17;
constexpr int start = 100;
// One day and half a second after the epoch: 2012-09-29 08:00:00.500 local time.
constexpr qint64 startTicks = (Q_INT64_C(86400) * 1000 + 500) * 4096 / 1000;
const QString dumpName = QStringLiteral("D20120929_080000_17.zav");

// The first block, `full` blocks of five 20-byte records, then an empty block.
QList<QByteArray> recording(int full)
{
    QList<QByteArray> memory{identity(startTicks, sensor)};
    for (int i = 1; i < 5 * (full + 1); ++i)
        memory << record(20, i);
    for (int i = 0; i < 5; ++i)
        memory << QByteArray();
    return memory;
}

QByteArray blockRequest(int address)
{
    return QByteArray::fromHex("2A00") + char(address >> 16) + char(address >> 8) + char(address);
}

} // namespace

class TestDownloadRules : public QObject
{
    Q_OBJECT

private slots:
    void pairingSlots_data()
    {
        QTest::addColumn<QByteArray>("pairings");
        QTest::addColumn<int>("lastSlot");   // byte 27 of the header
        QTest::newRow("paired in the first slot") << QByteArray::fromHex("1102030405060709") << 0x09;
        QTest::newRow("paired in the last slot") << QByteArray::fromHex("0102030405060711") << sensor;
        QTest::newRow("not paired") << QByteArray::fromHex("0102030405060709") << sensor;
    }

    void pairingSlots()
    {
        QFETCH(QByteArray, pairings);
        QFETCH(int, lastSlot);
        WorkDir work;
        QVERIFY(work.ok());
        ControllerConfig config;
        config.pairings = pairings;
        LinkFixture link(config);
        QVERIFY2(link.ready(), link.error());
        QVERIFY(link.sim().setMemory(controllerPort, start, recording(2)));
        QCOMPARE(downloadMemoryModule(link.port(), start, 5100), 15);

        QByteArray header = QByteArray::fromHex(link.sim().state().value("status").toString().toLatin1());
        QCOMPARE(header.size(), 127);
        header[27] = char(lastSlot);
        const Dump dump = readDump(work.path(dumpName));
        QVERIFY2(dump.problem.isEmpty(), qPrintable(dump.problem));
        QCOMPARE(dump.header.toHex(), (header + QByteArray(385, char(0xFF))).toHex());
    }

    // Block 105 replies with a slot of three bytes of which only two came: that slot is lost,
    // even after a reply that was longer, and the download goes on.
    void slotOneBytePastTheReply()
    {
        WorkDir work;
        QVERIFY(work.ok());
        LinkFixture link;
        QVERIFY2(link.ready(), link.error());
        const QList<QByteArray> memory = recording(2);
        QVERIFY(link.sim().setMemory(controllerPort, start, memory));
        ReplyRule shortReply;
        shortReply.request = blockRequest(105);
        shortReply.action = QStringLiteral("reply");
        shortReply.dataCode = 0x2A;
        shortReply.payload = QByteArray::fromHex("02030a0b0c030d0e");
        QVERIFY(link.addRule(shortReply));

        QCOMPARE(downloadMemoryModule(link.port(), start, 5100), 5 + 1 + 5);
        const Dump dump = readDump(work.path(dumpName));
        QVERIFY2(dump.problem.isEmpty(), qPrintable(dump.problem));
        QCOMPARE(dump.records, memory.mid(0, 5) + QList<QByteArray>{QByteArray::fromHex("0a0b0c")} + memory.mid(10, 5));
    }
};

int main(int argc, char *argv[])
{
    zoneFromEnvironment();
    QApplication app(argc, argv);
    TestDownloadRules test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloadrules.moc"
