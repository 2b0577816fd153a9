// The dump file's name: the recording's start in local time and its sensor id. Run in two
// zones (CMakeLists) and two locales.
#include <QtTest>
#include <QApplication>

#include "dumpcheck.h"
#include "recording/recording.h"
#include "tests/commandset/linkfixture.h"
#include "workdir.h"

namespace {
// A day of device time: 86400 seconds at 4096 ticks a second, the rate the tick columns below are
// counted in.
constexpr qint64 dayTicks = Q_INT64_C(86400) * 4096;
}

class TestDumpName : public QObject
{
    Q_OBJECT

private slots:
    // Every test function runs once per global row that addLocaleRows adds, so each name is
    // checked under each locale; init applies the current row before each run.
    void initTestCase_data() { addLocaleRows(); }
    void init() { useLocaleRow(); }

    void nameFromStartAndSensor_data()
    {
        QTest::addColumn<qint64>("ticks");
        QTest::addColumn<int>("sensorId");
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("berlin");   // Europe/Berlin
        QTest::newRow("the epoch") << qint64(0) << 0 << "D20120928_080000_0.zav" << "D20120928_080000_0.zav";
        // 353898492 is 86400 s plus 4092 ticks, 0.999 s: the name still reads 08:00:00, so the
        // fraction is dropped, not rounded up.
        QTest::newRow("a day later, 999 ms into the second") << qint64(353898492) << 17
                                                            << "D20120929_080000_17.zav" << "D20120929_080000_17.zav";
        // 561602556 ticks is 137109 s plus 4092 ticks: one day plus 14:05:09, added to 08:00 gives
        // 22:05:09, so the hour must come out on the 24-hour clock.
        QTest::newRow("24-hour clock") << qint64(561602556) << 255 << "D20120929_220509_255.zav"
                                       << "D20120929_220509_255.zav";
        // The epoch reads 08:00 in both zones, but sixty days of elapsed time cross the end of
        // summer time, so in Berlin the same instant is an hour earlier on the wall clock.
        QTest::newRow("after summer time ended") << 60 * dayTicks << 9 << "D20121127_080000_9.zav"
                                                 << "D20121127_070000_9.zav";
        QTest::newRow("the next summer") << 300 * dayTicks << 100 << "D20130725_080000_100.zav"
                                         << "D20130725_080000_100.zav";
    }

    void nameFromStartAndSensor()
    {
        QFETCH(qint64, ticks);
        QFETCH(int, sensorId);
        QFETCH(QString, utc);
        QFETCH(QString, berlin);
        WorkDir work;
        QVERIFY(work.ok());
        LinkFixture link;
        QVERIFY2(link.ready(), link.error());
        QVERIFY(link.sim().setMemory(controllerPort, 0, {identity(ticks, sensorId), record(3, 1)}));

        QCOMPARE(downloadMemoryModule(link.port(), 0, 100), 2);
        // The expected name depends on the zone the process was started in.
        const QString name = inBerlin() ? berlin : utc;
        QCOMPARE(work.files(), QStringList{name});
        QCOMPARE(readDump(work.path(name)).records.size(), 2);
        // An existing file of that name is emptied and overwritten.
        QVERIFY(link.sim().setMemory(controllerPort, 0, {identity(ticks, sensorId)}));
        QCOMPARE(downloadMemoryModule(link.port(), 0, 100), 1);
        const Dump again = readDump(work.path(name));
        QVERIFY2(again.problem.isEmpty(), qPrintable(again.problem));
        // Only the identity is left, so nothing of the first run's 3-byte record survives in the
        // reused file.
        QCOMPARE(again.records, QList<QByteArray>{identity(ticks, sensorId)});
    }
};

int main(int argc, char *argv[])
{
    zoneFromEnvironment();
    QApplication app(argc, argv);
    TestDumpName test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dumpname.moc"
