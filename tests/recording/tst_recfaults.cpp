// Faults in the middle of the recording routines' long runs and their files on a failing
// disk: the controller's port vanishing (a USB device pulled out) during the download and the
// erase, a controller that falls silent halfway, a full disk and a read-only directory. Each
// ends with its failure result, no dialog or box left, no file left open, and a second call
// working once the device is back.
#include <QtTest>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>

#include <sched.h>
#include <sys/mount.h>

#include "dumpcheck.h"
#include "erasewatch.h"
#include "recording/recording.h"
#include "tests/commandset/linkfixture.h"
#include "tests/common/processstate.h"
#include "workdir.h"

namespace {

constexpr int sensor = 17;
constexpr int start = 100;
// One day and half a second after the epoch: 2012-09-29 08:00:00.500 local time.
constexpr qint64 startTicks = (Q_INT64_C(86400) * 1000 + 500) * 4096 / 1000;
const QString dumpName = QStringLiteral("D20120929_080000_17.zav");
const QString tagName = QStringLiteral("D20120929_080000_TAG.txt");
bool privateMounts = false;   // this process has a mount namespace of its own

// The first block (an identity record and four more), `full` blocks of five records, then an
// empty block: 5 + 5 * full records from `start` on.
QList<QByteArray> recording(int full)
{
    QList<QByteArray> memory{identity(startTicks, sensor), record(30, 1), record(30, 2), record(30, 3),
                            record(30, 4)};
    for (int i = 0; i < 5 * full; ++i)
        memory << record(1 + i * 37 % 150, 10 + i);
    for (int i = 0; i < 5; ++i)
        memory << QByteArray();
    return memory;
}

QByteArray blockRequest(int address)
{
    return QByteArray::fromHex("2A00") + char(address >> 16) + char(address >> 8) + char(address);
}

// occurrence 0: every match; k: the matches k .. k + count - 1.
ReplyRule rule(const QByteArray &request, const QString &action, int occurrence = 0, int count = 1, int ms = 0)
{
    ReplyRule r;
    r.request = request;
    r.action = action;
    r.occurrence = occurrence;
    r.times = occurrence > 0 ? count : 0;
    r.ms = ms;
    return r;
}

// What this process holds open, the caller's own port among them (fonts and other system
// files that Qt opens once on first use aside). Qt's pooled painting threads are ended first:
// each holds an eventfd, and how many of them a dialog's painting left alive is no matter of
// the routine under test.
QStringList openFiles()
{
    if (!processstate::endPooledThreads())
        QTest::qFail("a task on Qt's global thread pool did not finish", __FILE__, __LINE__);
    QStringList out;
    for (const QString &fd : processstate::openFdTargets()) {
        QString target = fd.section(QStringLiteral(" -> "), 1);
        target.remove(QLatin1String(" (deleted)"));   // the vanished port's terminal
        const bool system = target.startsWith(QLatin1String("/usr/")) || target.startsWith(QLatin1String("/etc/"))
                            || target.startsWith(QLatin1String("/var/"));
        if (!system)
            out << target;
    }
    out.sort();
    return out;
}

bool noWindowLeft()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QProgressDialog *>(w) || qobject_cast<QMessageBox *>(w))
            return false;
    }
    return true;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// `records` data records' worth of samples (64 frames of 64 ADC samples each) for the EDF+
// writer, with no tags.
struct EdfSamples {
    explicit EdfSamples(int records)
        : adc(4096 * records), temperature(64 * records), x(64 * records), y(64 * records),
          z(256 * records), quality(64 * records), frameTimes(64 * records)
    {
        for (int i = 0; i < frameTimes.size(); ++i)
            frameTimes[i] = startTicks + 512 * i;
    }
    int write(QDataStream &out)
    {
        return writeEdfRecords(out, adc, temperature, x, y, z, quality, 0, startTicks, frameTimes, tagTimes,
                               tagTexts);
    }
    QVector<qint16> adc, temperature, x, y, z;
    QVector<quint8> quality;
    QVector<qint64> frameTimes;
    QVector<qint64> tagTimes;
    QVector<QString> tagTexts;
};

// A tmpfs of its own on the working directory, made read-only once the test's good files
// are in it: the one kind of "unwritable directory" that stops root (permissions do not).
// Needs the mount namespace main() sets up, so nothing reaches the rest of the machine.
class ReadOnlyMount
{
public:
    explicit ReadOnlyMount(const QString &dir) : m_dir(QFile::encodeName(dir))
    {
        m_ok = privateMounts && ::mount("zavtest", m_dir.constData(), "tmpfs", 0, "size=1m") == 0;
    }
    ~ReadOnlyMount()
    {
        if (m_ok)
            ::umount2(m_dir.constData(), MNT_DETACH);
    }
    bool ok() const { return m_ok; }
    bool makeReadOnly()
    {
        return ::mount(nullptr, m_dir.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_dir;
    bool m_ok = false;
};

} // namespace

class TestRecordingFaults : public QObject
{
    Q_OBJECT

private slots:
    void downloadPortVanishes_data();
    void downloadPortVanishes();
    void downloadControllerFallsSilent();
    void erasePortVanishes();
    void eraseControllerFallsSilentThenBack();
    void readOnlyDirectory_data();
    void readOnlyDirectory();
    void edfOnAFullDisk();
    void dumpOverAGoodOneOnAFullDisk();
};

void TestRecordingFaults::downloadPortVanishes_data()
{
    QTest::addColumn<int>("address");    // the block whose request pulls the port
    QTest::addColumn<int>("kept");       // records in the dump then
    QTest::newRow("at a probe") << 350 << 5;
    QTest::newRow("at the second block") << 105 << 5;
    QTest::newRow("halfway through") << 300 << 5 + 5 * 39;
}

// The port vanishes when block `address` is asked for: -1, the dump holds the frames read
// before and is closed, no dialog; once the device is back and the port open again, the same
// call reads the whole recording.
void TestRecordingFaults::downloadPortVanishes()
{
    QFETCH(int, address);
    QFETCH(int, kept);
    WorkDir work;
    QVERIFY(work.ok());
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    const QList<QByteArray> memory = recording(79);   // 400 records up to the empty block at 500
    QVERIFY(link.sim().setMemory(controllerPort, start, memory));
    QVERIFY(link.addRule(rule(blockRequest(address), "unplug", 1)));
    const QStringList before = openFiles();

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(downloadMemoryModule(link.port(), start, 5100), -1);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(openFiles(), before);
    QVERIFY(noWindowLeft());
    QCOMPARE(work.files(), QStringList{dumpName});
    const Dump partial = readDump(work.path(dumpName));
    QVERIFY2(partial.problem.isEmpty(), qPrintable(partial.problem));
    QCOMPARE(partial.records, memory.mid(0, kept));
    // The vanished port took the first of the five attempts; the others could not be sent.
    const QList<QByteArray> asked = link.transcript();
    QCOMPARE(asked.last(), frameOf(blockRequest(address)));
    QCOMPARE(asked.count(frameOf(blockRequest(address))), 1);

    QVERIFY(link.sim().plugIn(controllerPort));
    QVERIFY(link.reopen());
    QCOMPARE(downloadMemoryModule(link.port(), start, 5100), 400);
    const Dump whole = readDump(work.path(dumpName));
    QVERIFY2(whole.problem.isEmpty(), qPrintable(whole.problem));
    QCOMPARE(whole.records, memory.mid(0, 400));
    QVERIFY(noWindowLeft());
}

// From block 205 on the controller answers nothing: each read takes its five attempts, then
// the run ends with -1 and the frames before it.
void TestRecordingFaults::downloadControllerFallsSilent()
{
    WorkDir work;
    QVERIFY(work.ok());
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    const QList<QByteArray> memory = recording(79);
    QVERIFY(link.sim().setMemory(controllerPort, start, memory));
    // The 2nd..6th reads of block 205 (its first is no probe; 205 is read after the probes).
    QVERIFY(link.addRule(rule(blockRequest(205), "none")));
    const QStringList before = openFiles();

    QCOMPARE(downloadMemoryModule(link.port(), start, 5100), -1);
    QCOMPARE(openFiles(), before);
    QVERIFY(noWindowLeft());
    const Dump partial = readDump(work.path(dumpName));
    QVERIFY2(partial.problem.isEmpty(), qPrintable(partial.problem));
    QCOMPARE(partial.records, memory.mid(0, 5 + 5 * 20));
    const QList<QByteArray> asked = link.transcript();
    QCOMPARE(asked.count(frameOf(blockRequest(205))), 5);
    QCOMPARE(asked.mid(asked.size() - 5), QList<QByteArray>(5, frameOf(blockRequest(205))));

    QVERIFY(link.sim().clearRules(controllerPort));
    QCOMPARE(downloadMemoryModule(link.port(), start, 5100), 400);
    QCOMPARE(readDump(work.path(dumpName)).records, memory.mid(0, 400));
}

// The port vanishes 1.5 s into the erase: every later wait fails at once. The erase still
// ends within its 150 waits with -1 and the box gone, and not at the pace of a busy loop.
void TestRecordingFaults::erasePortVanishes()
{
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    QVERIFY(link.sim().setMemoryErase(controllerPort, -1));
    QVERIFY(link.addRule(rule(QByteArray::fromHex("2A08"), "unplug", 0, 1, 1500)));
    const QStringList before = openFiles();

    EraseWatch watch;
    QCOMPARE(eraseMemoryModule(link.port()), -1);
    const qint64 took = watch.elapsed();
    QVERIFY2(took >= 1300 && took < 1500 + 10000, qPrintable(QString::number(took)));
    QVERIFY(watch.boxGone());
    QVERIFY(noWindowLeft());
    QCOMPARE(watch.driver().showings().size(), 1);
    // One text at first and at most one per wait after it: the 150 waits bound the run.
    QVERIFY2(watch.texts().size() <= 151, qPrintable(QString::number(watch.texts().size())));
    QCOMPARE(openFiles(), before);
    QCOMPARE(link.transcript(), QList<QByteArray>{frameOf(QByteArray::fromHex("2A08"))});

    QVERIFY(link.sim().clearRules(controllerPort));
    QVERIFY(link.sim().plugIn(controllerPort));
    QVERIFY(link.reopen());
    QVERIFY(link.sim().setMemoryErase(controllerPort, 500));
    QCOMPARE(eraseMemoryModule(link.port()), 0);
    QVERIFY(noWindowLeft());
}

// A controller whose completion never comes is bounded by the waits too (the slow test runs
// all 150); here it comes late in the second erase, after a first that failed.
void TestRecordingFaults::eraseControllerFallsSilentThenBack()
{
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    QVERIFY(link.sim().setMemoryErase(controllerPort, 0, "wrong"));
    QCOMPARE(eraseMemoryModule(link.port()), -1);
    QVERIFY(link.sim().setMemoryErase(controllerPort, 2200));
    QCOMPARE(eraseMemoryModule(link.port()), 0);
    QVERIFY(noWindowLeft());
}

void TestRecordingFaults::readOnlyDirectory_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("dump file, none before") << "dump";
    QTest::newRow("dump file over a good one") << "dumpOverGood";
    QTest::newRow("tag file over a good one") << "tag";
    QTest::newRow("configuration file") << "config";
    QTest::newRow("EDF+ file opened there") << "edf";
}

// Every file the library writes, in a directory nobody may write to: -1, and whatever good
// file was there is as it was.
void TestRecordingFaults::readOnlyDirectory()
{
    QFETCH(QString, file);
    WorkDir work;
    QVERIFY(work.ok());
    ReadOnlyMount mount(work.path(QString()));
    if (!mount.ok())
        QSKIP("no mount namespace of our own: a read-only directory cannot be made here");
    QVERIFY(QDir::setCurrent(work.path(QString())));   // onto the new mount
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    QVERIFY(link.sim().setMemory(controllerPort, start, recording(3)));
    const QByteArray tags = QByteArray::fromHex("000005460800" "01" "000005460c00" "02");
    QVERIFY(link.sim().setTags(controllerPort, tags));

    const QByteArray good = "good file\n";
    const QByteArray config = "alpha\t1\nbeta\t2\n";
    if (file == "dumpOverGood")
        QVERIFY(writeBytes(dumpName, good));
    if (file == "tag")
        QVERIFY(writeBytes(tagName, good));
    if (file == "config")
        QVERIFY(writeBytes(QStringLiteral("dozi_viv.txt"), config));
    const QStringList filesBefore = work.files();
    QVERIFY(mount.makeReadOnly());
    QVERIFY(!writeBytes(QStringLiteral("probe"), "x"));   // root is stopped too

    int result = 0;
    if (file.startsWith("dump"))
        result = downloadMemoryModule(link.port(), start, 5100);
    else if (file == "tag")
        result = downloadTags(link.port());
    else if (file == "config")
        result = writeConfigValue(QStringLiteral("beta"), QStringLiteral("3"));
    else {
        QFile edf(QStringLiteral("export.edf"));
        QVERIFY(!edf.open(QIODevice::WriteOnly));
        QDataStream out(&edf);
        out.setByteOrder(QDataStream::LittleEndian);
        writeEdfHeader(out, QStringLiteral("X"), QStringLiteral("Y"), QDateTime(QDate(2012, 9, 29), QTime(8, 0)), 1);
        EdfSamples samples(1);
        result = samples.write(out);
    }
    QCOMPARE(result, -1);
    QCOMPARE(work.files(), filesBefore);
    if (file == "dumpOverGood")
        QCOMPARE(fileBytes(dumpName), good);
    if (file == "tag")
        QCOMPARE(fileBytes(tagName), good);
    if (file == "config") {
        QCOMPARE(fileBytes(QStringLiteral("dozi_viv.txt")), config);
        QCOMPARE(readConfigValue(QStringLiteral("beta")), QStringLiteral("2"));
    }
    QVERIFY(noWindowLeft());
}

// An EDF+ file on a disk that fills up part way: the writer reports -1 rather than a count.
void TestRecordingFaults::edfOnAFullDisk()
{
    WorkDir work;
    QVERIFY(work.ok());
    QFile edf(work.path(QStringLiteral("export.edf")));
    QVERIFY(edf.open(QIODevice::WriteOnly));
    QDataStream out(&edf);
    out.setByteOrder(QDataStream::LittleEndian);
    EdfSamples samples(4);
    int result = 0;
    {
        DiskLimit limit(10000);   // the header and part of the first record
        QVERIFY(limit.ok());
        writeEdfHeader(out, QStringLiteral("X"), QStringLiteral("Y"), QDateTime(QDate(2012, 9, 29), QTime(8, 0)), 4);
        result = samples.write(out);
        edf.flush();
    }
    QVERIFY(QFileInfo(edf.fileName()).size() <= 10000);
    QCOMPARE(result, -1);
}

// A download of a recording already dumped that fails part way on a full disk: -1, and the
// run stopped at once.
void TestRecordingFaults::dumpOverAGoodOneOnAFullDisk()
{
    WorkDir work;
    QVERIFY(work.ok());
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    const QList<QByteArray> memory = recording(79);
    QVERIFY(link.sim().setMemory(controllerPort, start, memory));
    QCOMPARE(downloadMemoryModule(link.port(), start, 5100), 400);
    {
        DiskLimit limit(5000);
        QVERIFY(limit.ok());
        QCOMPARE(downloadMemoryModule(link.port(), start, 5100), -1);
    }
    QCOMPARE(work.files(), QStringList{dumpName});
    // The dump is rewritten from its start, so the earlier one is not kept: what is there is
    // the frames of the failed run up to the limit, still frame by frame readable.
    const Dump left = readDump(work.path(dumpName));
    QVERIFY(QFileInfo(work.path(dumpName)).size() <= 5000);
    QVERIFY(left.records.size() < 400);
    QCOMPARE(left.records, memory.mid(0, left.records.size()));
}

int main(int argc, char *argv[])
{
    zoneFromEnvironment();
    // Mounts of this test only, gone with the process; before any thread starts.
    privateMounts = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QApplication app(argc, argv);
    TestRecordingFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recfaults.moc"
