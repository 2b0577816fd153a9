// The serial layer over pseudo-terminals: names, exclusive use, and ReadFile's time-outs.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <sys/ioctl.h>

#include "platform/winserial.h"
#include "ptypair.h"
#include "tests/common/joiningthread.h"

namespace {

// Bytes the peer sends, each at its time in ms after the read begins (a fixed schedule, so
// a late byte does not push the later ones back).
struct Trickle {
    QByteArray bytes;
    QList<int> at;
};

using Clock = std::chrono::steady_clock;

} // namespace

Q_DECLARE_METATYPE(Trickle)

class TestWinSerial : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *m_dir = nullptr;

    HANDLE openCom(int n)
    {
        return CreateFileA(QByteArray("\\\\.\\COM" + QByteArray::number(n)).constData(),
                           GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    static void setTimeouts(HANDLE h, DWORD interval, DWORD multiplier, DWORD constant)
    {
        COMMTIMEOUTS t = {interval, multiplier, constant, 25, 25};
        QVERIFY(SetCommTimeouts(h, &t));
    }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        qputenv("ZAV_COM_DIR", m_dir->path().toLocal8Bit());
    }

    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    // Each row checks one rule of the table in winserial.h. The lower bounds are the rules
    // themselves and hold exactly: the read cannot end before its time-out, nor before a byte
    // it returns was sent. The upper bounds only say that the read ended at the event the
    // rule names and not at a later one; the schedules leave hundreds of ms between the two,
    // so a loaded machine that wakes a thread late does not change the outcome.
    void readTimeouts_data()
    {
        QTest::addColumn<int>("toRead");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("multiplier");
        QTest::addColumn<int>("constant");
        QTest::addColumn<Trickle>("peer");
        QTest::addColumn<bool>("queuedBefore");   // the peer's bytes are there before the read
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");

        QTest::newRow("silent line: 25 + 4 x 25 ms")
            << 4 << 25 << 25 << 25 << Trickle{} << false << 0 << 125 << 999;
        // Gaps well under the interval; it ends when the last byte is in, not at 600 ms.
        QTest::newRow("10 ms gaps: all bytes")
            << 4 << 100 << 25 << 500 << Trickle{"abcd", {0, 10, 20, 30}} << false << 4 << 30 << 599;
        // The 25 ms interval after "b" ends it, long before "c" and the 1100 ms total.
        QTest::newRow("a 300 ms gap ends the read")
            << 4 << 25 << 25 << 1000 << Trickle{"abcd", {0, 0, 300, 300}} << false << 2 << 25 << 1099;
        // Silence longer than the interval before the first byte does not end it.
        QTest::newRow("no interval before the first byte")
            << 1 << 25 << 25 << 1000 << Trickle{"a", {100}} << false << 1 << 100 << 1024;
        // The total of 3 x 100 + 100 ms runs from the call: "c" at 900 ms is too late. A total
        // restarted by each byte would end at 700 ms.
        QTest::newRow("total time-out cuts a slow trickle")
            << 3 << 0 << 100 << 100 << Trickle{"abc", {0, 300, 900}} << false << 2 << 400 << 699;
        QTest::newRow("interval 0 does not apply")
            << 2 << 0 << 0 << 1000 << Trickle{"ab", {0, 200}} << false << 2 << 200 << 999;
        QTest::newRow("bytes already there")
            << 4 << 25 << 25 << 1000 << Trickle{"abcd", {0, 0, 0, 0}} << true << 4 << 0 << 999;
    }

    void readTimeouts()
    {
        QFETCH(int, toRead);
        QFETCH(int, interval);
        QFETCH(int, multiplier);
        QFETCH(int, constant);
        QFETCH(Trickle, peer);
        QFETCH(bool, queuedBefore);
        QFETCH(int, expected);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);

        PtyPair pty;
        QVERIFY(pty.open(m_dir->path(), 1));
        HANDLE h = openCom(1);
        QVERIFY(h != INVALID_HANDLE_VALUE);
        setTimeouts(h, DWORD(interval), DWORD(multiplier), DWORD(constant));
        if (queuedBefore) {
            QVERIFY(pty.write(peer.bytes));
            QTest::qSleep(20);   // let the terminal pass them on
        }

        char buffer[16] = {};
        DWORD got = 99;
        const Clock::time_point start = Clock::now();
        JoiningThread device([&] {
            for (int i = 0; !queuedBefore && i < peer.bytes.size(); ++i) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(peer.at[i]));
                pty.write(peer.bytes.mid(i, 1));
            }
        });
        BOOL ok = ReadFile(h, buffer, DWORD(toRead), &got, nullptr);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        device.join();
        CloseHandle(h);

        QVERIFY(ok);
        QCOMPARE(int(got), expected);
        QCOMPARE(QByteArray(buffer, int(got)), peer.bytes.left(expected));
        QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(QString::number(elapsed) + " ms"));
    }

    void hangUpFailsRead()
    {
        PtyPair pty;
        QVERIFY(pty.open(m_dir->path(), 1));
        HANDLE h = openCom(1);
        QVERIFY(h != INVALID_HANDLE_VALUE);
        setTimeouts(h, 25, 25, 3000);

        // The peer goes away while the read waits: the read fails at once, not at its
        // 3100 ms time-out.
        JoiningThread device([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pty.closeMaster();
        });
        char buffer[4];
        DWORD got = 0;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!ReadFile(h, buffer, 4, &got, nullptr));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed()) + " ms"));
        device.join();

        QVERIFY(!ReadFile(h, buffer, 1, &got, nullptr));
        QCOMPARE(int(got), 0);
        QVERIFY(!WriteFile(h, "x", 1, &got, nullptr));
        QVERIFY(CloseHandle(h));
    }

    // The exclusive flag lives on the terminal, not on the descriptor: it must be cleared at
    // the close, or every later open by anyone but root fails. Root ignores the flag, so the
    // test reads it rather than trying a second open.
    void closeClearsExclusiveFlag()
    {
        PtyPair pty;
        QVERIFY(pty.open(m_dir->path(), 1));
        int flag = -1;
        QCOMPARE(ioctl(pty.slave(), TIOCGEXCL, &flag), 0);
        QCOMPARE(flag, 0);
        HANDLE h = openCom(1);
        QVERIFY(h != INVALID_HANDLE_VALUE);
        QCOMPARE(ioctl(pty.slave(), TIOCGEXCL, &flag), 0);
        QCOMPARE(flag, 1);
        QVERIFY(CloseHandle(h));
        QCOMPARE(ioctl(pty.slave(), TIOCGEXCL, &flag), 0);
        QCOMPARE(flag, 0);
    }

    void exclusiveOpen()
    {
        PtyPair pty;
        QVERIFY(pty.open(m_dir->path(), 3));
        HANDLE first = openCom(3);
        QVERIFY(first != INVALID_HANDLE_VALUE);
        QCOMPARE(openCom(3), INVALID_HANDLE_VALUE);
        QVERIFY(CloseHandle(first));

        HANDLE again = openCom(3);
        QVERIFY(again != INVALID_HANDLE_VALUE);
        QVERIFY(CloseHandle(again));
    }

    void badNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("missing node") << QByteArray("\\\\.\\COM7");
        QTest::newRow("port 0") << QByteArray("\\\\.\\COM0");
        QTest::newRow("no namespace prefix") << QByteArray("COM1");
        QTest::newRow("trailing text") << QByteArray("\\\\.\\COM1x");
        QTest::newRow("plain file") << QByteArray("\\\\.\\COM2");
    }

    void badNames()
    {
        QFETCH(QByteArray, name);
        PtyPair pty;
        QVERIFY(pty.open(m_dir->path(), 1));
        QFile plain(m_dir->filePath(QStringLiteral("COM2")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QCOMPARE(CreateFileA(name.constData(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr),
                 INVALID_HANDLE_VALUE);
    }

    void closedHandleFails()
    {
        PtyPair pty;
        QVERIFY(pty.open(m_dir->path(), 1));
        HANDLE h = openCom(1);
        QVERIFY(h != INVALID_HANDLE_VALUE);
        QVERIFY(CloseHandle(h));

        char buffer[1];
        DWORD got = 7;
        QVERIFY(!ReadFile(h, buffer, 1, &got, nullptr));
        QCOMPARE(int(got), 0);
        QVERIFY(!WriteFile(h, "x", 1, &got, nullptr));
        QVERIFY(!CloseHandle(h));
        QVERIFY(!ReadFile(INVALID_HANDLE_VALUE, buffer, 1, &got, nullptr));
        QVERIFY(!ReadFile(nullptr, buffer, 1, &got, nullptr));
    }

    void commState_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("115200 8N1") << 115200 << 8 << NOPARITY << ONESTOPBIT << true;
        // A pty keeps 8 bits without parity whatever it is told, so only rate and stop bits
        // can be read back here.
        QTest::newRow("9600 8N2") << 9600 << 8 << NOPARITY << TWOSTOPBITS << true;
        QTest::newRow("57600 8N1") << 57600 << 8 << NOPARITY << ONESTOPBIT << true;
        QTest::newRow("unknown baud rate") << 12345 << 8 << NOPARITY << ONESTOPBIT << false;
        QTest::newRow("byte size 9") << 115200 << 9 << NOPARITY << ONESTOPBIT << false;
    }

    void commState()
    {
        QFETCH(int, baud);
        QFETCH(int, byteSize);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        QFETCH(bool, accepted);

        PtyPair pty;
        QVERIFY(pty.open(m_dir->path(), 1));
        HANDLE h = openCom(1);
        QVERIFY(h != INVALID_HANDLE_VALUE);
        DCB before = {};
        QVERIFY(GetCommState(h, &before));
        DCB dcb = before;
        dcb.BaudRate = DWORD(baud);
        dcb.ByteSize = BYTE(byteSize);
        dcb.Parity = BYTE(parity);
        dcb.StopBits = BYTE(stopBits);
        QCOMPARE(bool(SetCommState(h, &dcb)), accepted);

        DCB after = {};
        QVERIFY(GetCommState(h, &after));
        const DCB &expected = accepted ? dcb : before;
        QCOMPARE(after.BaudRate, expected.BaudRate);
        QCOMPARE(after.ByteSize, expected.ByteSize);
        QCOMPARE(after.Parity, expected.Parity);
        QCOMPARE(after.StopBits, expected.StopBits);
        CloseHandle(h);
    }

    void purgeDropsPendingInput()
    {
        PtyPair pty;
        QVERIFY(pty.open(m_dir->path(), 1));
        HANDLE h = openCom(1);
        QVERIFY(h != INVALID_HANDLE_VALUE);
        setTimeouts(h, 25, 25, 25);
        QVERIFY(pty.write("stale bytes"));
        QTest::qSleep(20);
        QVERIFY(PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
        QVERIFY(pty.write("x"));

        char buffer[4];
        DWORD got = 0;
        QVERIFY(ReadFile(h, buffer, 4, &got, nullptr));
        QCOMPARE(QByteArray(buffer, int(got)), QByteArray("x"));
        CloseHandle(h);
    }

    // More than the terminal buffers at once: the rest goes out as the peer drains it.
    void writeDeliversAll()
    {
        PtyPair pty;
        QVERIFY(pty.open(m_dir->path(), 1));
        HANDLE h = openCom(1);
        QVERIFY(h != INVALID_HANDLE_VALUE);
        COMMTIMEOUTS t = {25, 25, 25, 25, 25};
        QVERIFY(SetCommTimeouts(h, &t));

        QByteArray data(256 * 1024, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 7 + i / 251);
        QByteArray received;
        JoiningThread device([&] { received = pty.readExactly(data.size(), 2000); });
        DWORD written = 0;
        QVERIFY(WriteFile(h, data.constData(), DWORD(data.size()), &written, nullptr));
        QCOMPARE(int(written), data.size());
        device.join();
        QVERIFY(received == data);
        CloseHandle(h);
    }

    void writeTimesOutOnAFullLine()
    {
        PtyPair pty;
        QVERIFY(pty.open(m_dir->path(), 1));
        HANDLE h = openCom(1);
        QVERIFY(h != INVALID_HANDLE_VALUE);
        COMMTIMEOUTS t = {0, 0, 0, 0, 100};
        QVERIFY(SetCommTimeouts(h, &t));

        QByteArray data(4 * 1024 * 1024, 'x');
        DWORD written = 0;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!WriteFile(h, data.constData(), DWORD(data.size()), &written, nullptr));
        qint64 elapsed = clock.elapsed();
        QVERIFY(int(written) < data.size());
        // Not before its 100 ms; the upper bound only says that it does give up.
        QVERIFY2(elapsed >= 100 && elapsed < 3000, qPrintable(QString::number(elapsed)));
        CloseHandle(h);
    }
};

QTEST_GUILESS_MAIN(TestWinSerial)
#include "tst_winserial.moc"
