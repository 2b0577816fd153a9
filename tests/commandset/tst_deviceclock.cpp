// Device time conversions, under a zone with daylight saving so that the epoch's local
// reading matters.
#include <QtTest>
#include <ctime>

#include "devicelink/deviceclock.h"

// Each test here relies on main having set the process zone to Europe/Berlin, so local readings of
// the device epoch include summer time.
class TestDeviceClock : public QObject
{
    Q_OBJECT

private slots:
    void epochIsLocalTime();
    void ticksFromPcTime_data();
    void ticksFromPcTime();
    void pcTimeFromTicks_data();
    void pcTimeFromTicks();
    void roundTripLosesUnderOneMillisecond();
    void timeBytesKeepLow48Bits_data();
    void timeBytesKeepLow48Bits();
};

void TestDeviceClock::epochIsLocalTime()
{
    const QDateTime epoch = timeEpoch();
    QVERIFY(epoch.isValid());
    // A local-time spec means the epoch is fixed as a wall-clock reading, so the instant it stands
    // for moves with the zone the process runs in.
    QCOMPARE(epoch.timeSpec(), Qt::LocalTime);
    QCOMPARE(epoch.date(), QDate(2012, 9, 28));
    QCOMPARE(epoch.time(), QTime(8, 0, 0, 0));
    // Berlin keeps summer time (UTC+2) on that day.
    QCOMPARE(epoch.toUTC(), QDateTime(QDate(2012, 9, 28), QTime(6, 0), Qt::UTC));
    // The absolute millisecond count ties the local epoch to one fixed UTC instant, so a wrong
    // zone in main fails here rather than only as shifted offsets in later tests.
    QCOMPARE(epoch.toMSecsSinceEpoch(), Q_INT64_C(1348812000000));
}

void TestDeviceClock::ticksFromPcTime_data()
{
    // Device ticks run at 4096 per second, 4.096 per millisecond, and the wire form is the count
    // as six bytes, high byte first, in two's complement.
    QTest::addColumn<qint64>("msAfterEpoch");
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("epoch") << qint64(0) << qint64(0) << QByteArray("000000000000");
    QTest::newRow("1 s") << qint64(1000) << qint64(4096) << QByteArray("000000001000");
    // 86400 seconds times 4096 is 0x15180 shifted left by 12 bits, which gives 0x15180000.
    QTest::newRow("one day") << qint64(86400000) << qint64(86400) * 4096 << QByteArray("000015180000");
    // 1 ms gives 4.096 ticks and keeps 4; 999 ms gives 4091.904 and keeps 4091.
    QTest::newRow("1 ms") << qint64(1) << qint64(4) << QByteArray("000000000004");
    QTest::newRow("999 ms") << qint64(999) << qint64(4091) << QByteArray("000000000ffb");
    // -4 in 48-bit two's complement is 0xfffffffffffc, so the sign reaches the top byte.
    QTest::newRow("-1 ms") << qint64(-1) << qint64(-4) << QByteArray("fffffffffffc");
    // Truncation toward zero, not down: -4091.904 gives -4091.
    QTest::newRow("-999 ms") << qint64(-999) << qint64(-4091) << QByteArray("fffffffff005");
    QTest::newRow("-1 s") << qint64(-1000) << qint64(-4096) << QByteArray("fffffffff000");
}

void TestDeviceClock::ticksFromPcTime()
{
    QFETCH(qint64, msAfterEpoch);
    QFETCH(qint64, ticks);
    QFETCH(QByteArray, wire);

    // Offsets are added to the local epoch, so every row measures from that one instant whatever
    // zone is in force.
    const QDateTime pcTime = timeEpoch().addMSecs(msAfterEpoch);
    QCOMPARE(deviceTicks(pcTime), ticks);
    // The same instant given in UTC gives the same count.
    QCOMPARE(deviceTicks(pcTime.toUTC()), ticks);

    // timeBytes fills ints, so each is checked to lie in 0..0xFF before char() would cut it
    // silently.
    int bytes[6];
    timeBytes(ticks, bytes);
    QByteArray sent;
    for (int b : bytes) {
        QVERIFY(b >= 0 && b <= 0xFF);
        sent.append(char(b));
    }
    QCOMPARE(sent.toHex(), wire);
}

void TestDeviceClock::pcTimeFromTicks_data()
{
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<qint64>("msAfterEpoch");

    // Ticks turn back into milliseconds as ticks times 1000 over 4096, truncated: 4 ticks is 0.977
    // ms and reads 0, and 4091 ticks is 998.78 ms and reads 998.
    QTest::newRow("0") << qint64(0) << qint64(0);
    QTest::newRow("4 ticks") << qint64(4) << qint64(0);
    QTest::newRow("4091 ticks") << qint64(4091) << qint64(998);
    QTest::newRow("4096 ticks") << qint64(4096) << qint64(1000);
    QTest::newRow("frame") << qint64(512) << qint64(125);
    QTest::newRow("EDF+ record") << qint64(32768) << qint64(8000);
    // Largest 48-bit count: the product still fits in 64 bits.
    QTest::newRow("48-bit max") << Q_INT64_C(0xFFFFFFFFFFFF) << Q_INT64_C(68719476735999);
}

void TestDeviceClock::pcTimeFromTicks()
{
    QFETCH(qint64, ticks);
    QFETCH(qint64, msAfterEpoch);
    const QDateTime pcTime = ::pcTimeFromTicks(ticks);
    QCOMPARE(pcTime.toMSecsSinceEpoch() - timeEpoch().toMSecsSinceEpoch(), msAfterEpoch);
}

void TestDeviceClock::roundTripLosesUnderOneMillisecond()
{
    const QDateTime epoch = timeEpoch();
    // Ticks are truncated on the way in and milliseconds on the way out, so each round trip can
    // lose at most one millisecond; 5000 ms covers the 125 ms pattern of 512 ticks forty times.
    for (qint64 ms = 0; ms < 5000; ++ms) {
        const qint64 back = ::pcTimeFromTicks(deviceTicks(epoch.addMSecs(ms))).toMSecsSinceEpoch()
                - epoch.toMSecsSinceEpoch();
        QVERIFY2(back == ms || back == ms - 1, qPrintable(QString::number(ms)));
    }
}

void TestDeviceClock::timeBytesKeepLow48Bits_data()
{
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("all bytes differ") << Q_INT64_C(0x123456789ABC) << QByteArray("123456789abc");
    // The 0x7F01 above bit 47 is dropped, which leaves 0x23456789ABCD, and -1 keeps all 48 bits
    // set.
    QTest::newRow("bits above 47 dropped") << Q_INT64_C(0x7F0123456789ABCD) << QByteArray("23456789abcd");
    QTest::newRow("-1") << qint64(-1) << QByteArray("ffffffffffff");
}

void TestDeviceClock::timeBytesKeepLow48Bits()
{
    QFETCH(qint64, ticks);
    QFETCH(QByteArray, wire);
    int bytes[6];
    timeBytes(ticks, bytes);
    QByteArray sent;
    for (int b : bytes)
        sent.append(char(b));
    QCOMPARE(sent.toHex(), wire);
}

int main(int argc, char *argv[])
{
    // Before Qt reads the zone for the first time.
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library read TZ again now rather than keep a zone it read earlier.
    tzset();
    QCoreApplication app(argc, argv);
    TestDeviceClock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deviceclock.moc"
