// The memory-module download against the simulated controller: the dump file read back
// frame by frame, the requests on the wire, failures, "Abort" and bad replies.
#include <QtTest>
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>

#include "dumpcheck.h"
#include "recording/recording.h"
#include "tests/commandset/linkfixture.h"
#include "workdir.h"

Q_DECLARE_METATYPE(ReplyRule)

namespace {

constexpr int sensor = 17;
// One day and half a second after the epoch: 2012-09-29 08:00:00.500 local time in any zone.
constexpr qint64 startTicks = (Q_INT64_C(86400) * 1000 + 500) * 4096 / 1000;
const QString dumpName = QStringLiteral("D20120929_080000_17.zav");

// The memory module from `start` on, block by block, and the records that a download
// reading up to the first all-empty block writes.
struct Layout {
    explicit Layout(int start) : start(start) {}

    Layout &block(const QList<QByteArray> &five)
    {
        for (const QByteArray &slot : five) {
            slotRecords << slot;
            if (!stopped && !slot.isEmpty())
                written << slot;
        }
        return *this;
    }
    Layout &fullBlocks(int count, int size = 0)
    {
        for (int b = 0; b < count; ++b) {
            QList<QByteArray> five;
            for (int i = 0; i < 5; ++i) {
                const int seed = slotRecords.size() + i;
                five << record(size ? size : 1 + seed * 37 % 150, seed);
            }
            block(five);
        }
        return *this;
    }
    Layout &emptyBlock()
    {
        block({{}, {}, {}, {}, {}});
        stopped = true;
        return *this;
    }
    // From the first record on: an identity record and four more.
    Layout &firstBlock(int size = 30)
    {
        return block({identity(startTicks, sensor), record(size, 1), record(size, 2), record(size, 3),
                      record(size, 4)});
    }
    int end() const { return start + int(slotRecords.size()); }

    int start;
    QList<QByteArray> slotRecords;
    QList<QByteArray> written;
    bool stopped = false;
};

QList<int> blocks(int from, int to)   // block addresses from..to, both included
{
    QList<int> out;
    for (int a = from; a <= to; a += 5)
        out << a;
    return out;
}

QByteArray blockRequest(int address)
{
    return QByteArray::fromHex("2A00") + char(address >> 16) + char(address >> 8) + char(address);
}

ReplyRule failingRule(int address, const QString &action, int count)
{
    ReplyRule rule;
    rule.request = blockRequest(address);
    rule.action = action;
    rule.dataCode = 0x2B;   // for "dataCode": a reply of another kind
    rule.occurrence = count ? 1 : 0;
    rule.times = count;
    return rule;
}

QList<QByteArray> firstRecords(const QList<QByteArray> &records, int n)
{
    return records.mid(0, n);
}

class Run
{
public:
    explicit Run(const Layout &layout, const QByteArray &pairings = QByteArray::fromHex("0102030405060708"))
        : m_link([&] {
              ControllerConfig c;
              c.pairings = pairings;
              return c;
          }())
    {
        m_ready = m_work.ok() && m_link.ready() && m_link.sim().setMemory(controllerPort, layout.start, layout.slotRecords);
    }
    bool ready() const { return m_ready; }
    LinkFixture &link() { return m_link; }
    WorkDir &work() { return m_work; }
    int download(int start, int end) { return downloadMemoryModule(m_link.port(), start, end); }
    QList<int> requests() { return ::requests(m_link.transcript()); }
    QByteArray header(uint8_t byte27)
    {
        QByteArray h = QByteArray::fromHex(m_link.sim().state().value("status").toString().toLatin1());
        h[27] = char(byte27);
        return h + QByteArray(385, char(0xFF));
    }
    Dump dump() { return readDump(m_work.path(dumpName)); }

private:
    WorkDir m_work;
    LinkFixture m_link;
    bool m_ready = false;
};

#define DUMP_IS(dump, headerBytes, recordList)                                                     \
    do {                                                                                           \
        const Dump d_ = (dump);                                                                    \
        QVERIFY2(d_.problem.isEmpty(), qPrintable(d_.problem));                                    \
        QCOMPARE(d_.header.toHex(), (headerBytes).toHex());                                        \
        QCOMPARE(d_.records.size(), (recordList).size());                                          \
        QCOMPARE(d_.records, (recordList));                                                        \
    } while (0)

bool noDialogLeft()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog *>(w))
            return false;
    }
    return true;
}

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT

private slots:
    void recordingReadBackFrameByFrame_data();
    void recordingReadBackFrameByFrame();
    void nothingRecorded();
    void startFailures_data();
    void startFailures();
    void fiveAttempts_data();
    void fiveAttempts();
    void probeFailure();
    void endAtOrBelowStartPlus5_data();
    void endAtOrBelowStartPlus5();
    void endPast0x50000_data();
    void endPast0x50000();
    void abortReturnsTheFrameCount();
    void progressFollowsTheSlotAddresses();
    void slotsPastThePayload_data();
    void slotsPastThePayload();
    void fileNotWritable_data();
    void fileNotWritable();
};

void TestDownload::recordingReadBackFrameByFrame_data()
{
    QTest::addColumn<QByteArray>("pairings");
    QTest::addColumn<int>("byte27");
    QTest::newRow("sensor not paired: slot 8 takes it") << QByteArray::fromHex("0102030405060708") << sensor;
    QTest::newRow("sensor paired: status unchanged") << QByteArray::fromHex("0311FF0000000009") << 0x09;
}

// A few hundred frames, with slotRecords of 1, 254 and 255 bytes and blocks that are partly
// empty; the run ends at the first all-empty block, not at the data behind it.
void TestDownload::recordingReadBackFrameByFrame()
{
    QFETCH(QByteArray, pairings);
    QFETCH(int, byte27);
    Layout layout(100);
    layout.block({identity(startTicks, sensor), record(1, 1), record(254, 2), record(255, 3), record(40, 4)})
        .block({record(10, 5), {}, record(11, 6), {}, {}})
        .block({{}, {}, {}, {}, record(12, 7)})
        .block({record(13, 8), record(14, 9), {}, {}, {}})
        .fullBlocks(60)
        .emptyBlock()
        .fullBlocks(1);
    QCOMPARE(layout.written.size(), 310);
    Run run(layout, pairings);
    QVERIFY(run.ready());

    QCOMPARE(run.download(100, 5100), 310);
    QCOMPARE(run.work().files(), QStringList{dumpName});
    DUMP_IS(run.dump(), run.header(uint8_t(byte27)), layout.written);

    // The bytes themselves: 512 header bytes, then the frames back to back.
    const QByteArray bytes = run.dump().bytes;
    QByteArray frames;
    for (const QByteArray &r : layout.written)
        frames += dumpFrame(r);
    QCOMPARE(bytes.mid(512).toHex(), frames.toHex());
    const int oneByte = 512 + 20 + 8;
    QCOMPARE(bytes.mid(oneByte, 9).toHex(), QByteArray("333300032a011f004a"));
    QCOMPARE(bytes.mid(oneByte + 9, 4).toHex(), QByteArray("33330100"));         // 254 bytes
    QCOMPARE(bytes.mid(oneByte + 9 + 262, 4).toHex(), QByteArray("33330101"));   // 255 bytes

    // Status, the first block, probes at 350 (data) and 600 (empty), then every block up to
    // the empty one at 420.
    QCOMPARE(run.requests(), QList<int>({statusRequest, 100, 350, 600}) + blocks(105, 420));
    QVERIFY(noDialogLeft());
}

void TestDownload::nothingRecorded()
{
    Layout layout(100);
    layout.emptyBlock().fullBlocks(3);
    Run run(layout);
    QVERIFY(run.ready());
    QCOMPARE(run.download(100, 5100), 0);
    QCOMPARE(run.download(95, 5100), 0);
    QCOMPARE(run.work().files(), QStringList());
    QCOMPARE(run.requests(), (QList<int>{statusRequest, 100, statusRequest, 95}));
}

void TestDownload::startFailures_data()
{
    QTest::addColumn<ReplyRule>("rule");
    QTest::addColumn<QList<int>>("requested");
    ReplyRule badStatus;
    badStatus.request = QByteArray::fromHex("1001");
    badStatus.action = "badChecksum";
    QTest::newRow("status, bad checksum") << badStatus << QList<int>{statusRequest};
    QTest::newRow("status, none") << silentRule(QByteArray::fromHex("1001")) << QList<int>{statusRequest};
    QTest::newRow("first block, bad checksum (not retried)")
        << failingRule(100, "badChecksum", 0) << QList<int>{statusRequest, 100};
    QTest::newRow("first block of another kind") << replyRule(blockRequest(100), 0x2A, QByteArray::fromHex("01"))
                                                 << QList<int>{statusRequest, 100};
    // The identity needs seven bytes past the first length byte.
    QTest::newRow("first block too short for the identity")
        << replyRule(blockRequest(100), 0x2A, QByteArray::fromHex("02050102030405")) << QList<int>{statusRequest, 100};
    QTest::newRow("first block without slotRecords") << replyRule(blockRequest(100), 0x2A, QByteArray::fromHex("02"))
                                               << QList<int>{statusRequest, 100};
}

void TestDownload::startFailures()
{
    QFETCH(ReplyRule, rule);
    QFETCH(QList<int>, requested);
    Layout layout(100);
    layout.firstBlock().fullBlocks(3).emptyBlock();
    Run run(layout);
    QVERIFY(run.ready());
    QVERIFY(run.link().addRule(rule));
    QCOMPARE(run.download(100, 5100), -1);
    QCOMPARE(run.work().files(), QStringList());
    QCOMPARE(run.requests(), requested);
}

void TestDownload::fiveAttempts_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("failures");
    QTest::newRow("4 bad checksums, the 5th read good") << "badChecksum" << 4;
    QTest::newRow("4 silent reads, the 5th good") << "none" << 4;
    QTest::newRow("5 bad checksums") << "badChecksum" << 5;
    QTest::newRow("5 replies of another dataCode") << "dataCode" << 5;
}

// Block 225 fails k times in a row (it is no probe address: the probes are 150, 200, 250, 300).
void TestDownload::fiveAttempts()
{
    QFETCH(QString, action);
    QFETCH(int, failures);
    Layout layout(100);
    layout.firstBlock().fullBlocks(39).emptyBlock();
    Run run(layout);
    QVERIFY(run.ready());
    QVERIFY(run.link().addRule(failingRule(225, action, failures)));

    const QList<int> start{statusRequest, 100, 150, 200, 250, 300};
    const QList<int> fiveTimes{225, 225, 225, 225, 225};
    if (failures < 5) {
        QCOMPARE(run.download(100, 1100), 200);
        DUMP_IS(run.dump(), run.header(sensor), layout.written);
        QCOMPARE(run.requests(), start + blocks(105, 220) + fiveTimes + blocks(230, 300));
    } else {
        QCOMPARE(run.download(100, 1100), -1);
        DUMP_IS(run.dump(), run.header(sensor), firstRecords(layout.written, 125));
        QCOMPARE(run.requests(), start + blocks(105, 220) + fiveTimes);
    }
    QVERIFY(noDialogLeft());
}

void TestDownload::probeFailure()
{
    Layout layout(100);
    layout.firstBlock().fullBlocks(39).emptyBlock();
    Run run(layout);
    QVERIFY(run.ready());
    QVERIFY(run.link().addRule(failingRule(200, "badChecksum", 0)));   // the second probe
    QCOMPARE(run.download(100, 1100), -1);
    DUMP_IS(run.dump(), run.header(sensor), firstRecords(layout.written, 5));
    QCOMPARE(run.requests(), (QList<int>{statusRequest, 100, 150, 200}));
}

void TestDownload::endAtOrBelowStartPlus5_data()
{
    QTest::addColumn<int>("end");
    QTest::newRow("start + 5") << 105;
    QTest::newRow("start + 1") << 101;
    QTest::newRow("start") << 100;
    QTest::newRow("below start") << 0;
}

void TestDownload::endAtOrBelowStartPlus5()
{
    QFETCH(int, end);
    Layout layout(100);
    layout.firstBlock().fullBlocks(3).emptyBlock();
    Run run(layout);
    QVERIFY(run.ready());
    QCOMPARE(run.download(100, end), 5);
    DUMP_IS(run.dump(), run.header(sensor), firstRecords(layout.written, 5));
    const QList<int> requested = run.requests();
    QCOMPARE(requested.mid(0, 2), (QList<int>{statusRequest, 100}));
    QVERIFY2(!requested.contains(105), "a block after the first was read");
    QVERIFY(noDialogLeft());
}

void TestDownload::endPast0x50000_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("frames");   // in the file
    QTest::addColumn<int>("lastBlock");
    // start 0x4FEFC (327420); the recording fills every slot up to 0x4FFFF.
    QTest::newRow("a probe reaches 0x50000") << 0x50000 + 300 << 5 << -1;
    QTest::newRow("a block read reaches 0x50000") << 0x50001 << 260 << 0x4FFFB;
    QTest::newRow("far past it") << 0x7FFFFFFF << 5 << -1;
}

void TestDownload::endPast0x50000()
{
    QFETCH(int, end);
    QFETCH(int, frames);
    QFETCH(int, lastBlock);
    const int start = 0x4FEFC;
    Layout layout(start);
    layout.firstBlock(3).fullBlocks(51, 3);
    QCOMPARE(layout.end(), 0x50000);
    Run run(layout);
    QVERIFY(run.ready());
    QCOMPARE(run.download(start, end), -1);
    DUMP_IS(run.dump(), run.header(sensor), firstRecords(layout.written, frames));
    const QList<int> requested = run.requests();
    for (int address : requested)
        QVERIFY2(address < 0x50000, "a request for an address the module does not have");
    if (lastBlock >= 0)
        QCOMPARE(requested.last(), lastBlock);
    QVERIFY(noDialogLeft());
}

// The test presses "Abort" as soon as the dialog shows; the run ends after the block whose
// update showed it and leaves a well-formed file of every frame up to there.
void TestDownload::abortReturnsTheFrameCount()
{
    Layout layout(0);
    layout.firstBlock().fullBlocks(199).emptyBlock();
    Run run(layout);
    QVERIFY(run.ready());

    QPointer<QProgressDialog> seen;
    QString label, cancelText;
    Qt::WindowModality modality = Qt::NonModal;
    int minimum = -1, maximum = -1;
    QTimer presser;
    presser.setInterval(0);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QProgressDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            seen = dialog;
            label = dialog->labelText();
            modality = dialog->windowModality();
            minimum = dialog->minimum();
            maximum = dialog->maximum();
            for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
                cancelText = b->text();
                QTest::mouseClick(b, Qt::LeftButton);
            }
            presser.stop();
        }
    });
    presser.start();
    const int result = run.download(0, 5000);
    presser.stop();

    QVERIFY2(!label.isEmpty(), "the dialog never showed");
    QVERIFY2(result > 0 && result < 1000 && result % 100 == 0, qPrintable(QString::number(result)));
    QCOMPARE(label, QStringLiteral("Reading from Memory Module...\nRead %1 packets so far").arg(result));
    QCOMPARE(cancelText, QStringLiteral("Abort"));
    QCOMPARE(modality, Qt::WindowModal);
    QCOMPARE(minimum, 0);
    QCOMPARE(maximum, 1000);   // the probes found the first empty block at 1000
    QVERIFY(seen.isNull());
    QVERIFY(noDialogLeft());
    DUMP_IS(run.dump(), run.header(sensor), firstRecords(layout.written, result));
    QCOMPARE(run.requests(), QList<int>({statusRequest, 0, 250, 500, 750, 1000}) + blocks(5, result - 5));
}

// The bar a user watches counts slot addresses: each update sets it to the block just read,
// inside the range from the start address to the estimated end, and the end fills it. The
// test reads it whenever the download lets events through.
void TestDownload::progressFollowsTheSlotAddresses()
{
    Layout layout(1000);
    layout.firstBlock().fullBlocks(59).emptyBlock();   // 300 records, the empty block at 1300
    Run run(layout);
    QVERIFY(run.ready());

    QList<int> values;   // each value seen, repeats left out
    int minimum = -1, maximum = -1;
    QTimer reader;
    reader.setInterval(0);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QProgressDialog *>(w);
            if (!dialog)
                continue;
            minimum = dialog->minimum();
            maximum = dialog->maximum();
            if (values.isEmpty() || values.last() != dialog->value())
                values << dialog->value();
        }
    });
    reader.start();
    QCOMPARE(run.download(1000, 5000), 300);
    reader.stop();

    QCOMPARE(minimum, 1000);
    QCOMPARE(maximum, 1400);   // the probe at 1200 found data, the one at 1400 none
    // The blocks at whose end 100, 200 and 300 frames were written, then the maximum.
    QCOMPARE(values, (QList<int>{1095, 1195, 1295, 1400}));
    QVERIFY(noDialogLeft());
}

void TestDownload::slotsPastThePayload_data()
{
    QTest::addColumn<QByteArray>("payload");   // of the reply for block 105
    QTest::addColumn<QList<QByteArray>>("kept");
    const QByteArray abc = QByteArray::fromHex("0a0b0c"), de = QByteArray::fromHex("0d0e");
    QTest::newRow("last slot runs past") << QByteArray::fromHex("02030a0b0c00020d0e00ff0102") << QList<QByteArray>{abc, de};
    QTest::newRow("second slot runs past") << QByteArray::fromHex("02030a0b0c100102") << QList<QByteArray>{abc};
    QTest::newRow("length byte of the third slot missing") << QByteArray::fromHex("02030a0b0c020d0e")
                                                           << QList<QByteArray>{abc, de};
    QTest::newRow("only the kind byte") << QByteArray::fromHex("02") << QList<QByteArray>{};
    // Two empty slotRecords and nothing more is not a block of five empty slotRecords.
    QTest::newRow("two empty slotRecords, then nothing") << QByteArray::fromHex("020000") << QList<QByteArray>{};
}

// The block loses what lies past the reply; the download goes on with the next block.
void TestDownload::slotsPastThePayload()
{
    QFETCH(QByteArray, payload);
    QFETCH(QList<QByteArray>, kept);
    Layout layout(100);
    layout.firstBlock().fullBlocks(1).fullBlocks(5).emptyBlock();
    Run run(layout);
    QVERIFY(run.ready());
    QVERIFY(run.link().addRule(replyRule(blockRequest(105), 0x2A, payload)));

    const QList<QByteArray> expected = layout.written.mid(0, 5) + kept + layout.written.mid(10);
    QCOMPARE(run.download(100, 5100), int(expected.size()));
    DUMP_IS(run.dump(), run.header(sensor), expected);
    QCOMPARE(run.requests().mid(3), blocks(105, 135));   // after status, 100 and the probe at 350
}

void TestDownload::fileNotWritable_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::newRow("a folder of that name") << "folder";
    QTest::newRow("disk full from the start (/dev/full)") << "full";
    QTest::newRow("disk full after 20000 bytes") << "limit";
}

// A dump whose writes fail is -1, not a count, and the run stops when it notices.
void TestDownload::fileNotWritable()
{
    QFETCH(QString, blocker);
    Layout layout(100);
    layout.firstBlock().fullBlocks(199, 200).emptyBlock();
    Run run(layout);
    QVERIFY(run.ready());
    QScopedPointer<DiskLimit> limit;
    if (blocker == "folder")
        QVERIFY(QDir(run.work().path(QString())).mkdir(dumpName));
    else if (blocker == "full")
        QVERIFY(QFile::link("/dev/full", run.work().path(dumpName)));
    else
        limit.reset(new DiskLimit(20000));

    QCOMPARE(run.download(100, 5100), -1);
    limit.reset();
    QCOMPARE(run.work().files(), QStringList{dumpName});
    const int blocksRead = int(run.requests().size()) - 2;
    if (blocker == "folder")
        QCOMPARE(blocksRead, 0);
    else
        QVERIFY2(blocksRead < 100, qPrintable(QString::number(blocksRead)));   // of 200
    if (blocker == "limit")
        QVERIFY(QFileInfo(run.work().path(dumpName)).size() <= 20000);
}

int main(int argc, char *argv[])
{
    zoneFromEnvironment();
    QApplication app(argc, argv);
    TestDownload test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_download.moc"
