// The wire frame: sendPacket's bytes, receivePacket's attempts, against a pty peer.
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include "devicelink/packet.h"
#include "linkport.h"
#include "tests/common/joiningthread.h"
#include "tools/zavsim/wireframe.h"

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A frame as a device sends it; the third argument spoils the checksum.
using wire::frame;

} // namespace

// Each case opens its own LinkPort, a pty standing for the device on COM1, and calls the functions
// from devicelink/packet.h through its handle.
class TestPacket : public QObject
{
    Q_OBJECT

private slots:
    void send_data()
    {
        QTest::addColumn<int>("dataCode");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("wire");

        // A frame is 33 33, then a big-endian length counting the data code plus the payload, then
        // the code, the payload, and a big-endian sum of the code and payload bytes. Here the
        // length is 0002 and the sum is 0x10 + 0x01 = 0011.
        QTest::newRow("status request 0x10 [01]") << 0x10 << hex("01") << hex("3333000210010011");
        // An empty payload still has length 1 for the code, and the sum is the code alone.
        QTest::newRow("length 0") << 0x25 << QByteArray() << hex("33330001250025");
        QByteArray ff(300, char(0xFF));
        // 300 × 0xFF + 0x20 = 76532, which less 65536 leaves 10996 = 0x2AF4; the length is 300 + 1
        // = 0x012D.
        QTest::newRow("checksum wraps at 65536")
            << 0x20 << ff << hex("3333012D20") + ff + hex("2AF4");
        QByteArray longest(maxSendLength, char(0x81));
        QTest::newRow("1022 bytes, the most that fits") << 0x11 << longest << frame(0x11, longest);
    }

    void send()
    {
        QFETCH(int, dataCode);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, wire);

        LinkPort port;
        QVERIFY(port.open());
        auto packet = std::make_unique<Packet>();
        packet->dataCode = uint8_t(dataCode);
        packet->length = uint16_t(payload.size());
        memcpy(packet->payload, payload.constData(), size_t(payload.size()));

        QCOMPARE(sendPacket(packet.get(), &port.handle), 0);
        QCOMPARE(port.pty.readAll().toHex(), wire.toHex());
        // The checksum is left behind the payload.
        QCOMPARE(QByteArray(reinterpret_cast<char *>(packet->payload) + payload.size(), 2).toHex(),
                 wire.right(2).toHex());
    }

    void sendTooLongWritesNothing()
    {
        LinkPort port;
        QVERIFY(port.open());
        auto packet = std::make_unique<Packet>();
        // Filling the whole struct with 0x5A lets the check below spot any byte the refused call
        // writes.
        memset(packet.get(), 0x5A, sizeof(Packet));
        packet->dataCode = 0x11;
        packet->length = maxSendLength + 1;

        QCOMPARE(sendPacket(packet.get(), &port.handle), -1);
        QCOMPARE(port.pty.readAll(100), QByteArray());
        // The last payload byte keeps its fill, so the refused call wrote no checksum either.
        QCOMPARE(packet->payload[maxReceiveLength - 1], uint8_t(0x5A));
    }

    void sendOnAHungUpLineFails()
    {
        LinkPort port;
        QVERIFY(port.open());
        // Closing the pty's device side hangs up the line, so the write has nowhere to go.
        port.pty.closeMaster();
        Packet packet = {};
        packet.dataCode = 0x40;
        QCOMPARE(sendPacket(&packet, &port.handle), -1);
    }

    void receive_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("dataCode");
        QTest::addColumn<QByteArray>("payload");

        // Result 0 is a good frame; 1 is a frame whose checksum does not match but whose code and
        // payload are still handed back.
        QTest::newRow("ACK") << hex("33330001400040") << 0 << 0x40 << QByteArray();
        QTest::newRow("status reply")
            << frame(0x10, QByteArray(127, 'z')) << 0 << 0x10 << QByteArray(127, 'z');
        QByteArray ff(300, char(0xFF));
        QTest::newRow("checksum wraps") << hex("3333012D20") + ff + hex("2AF4") << 0 << 0x20 << ff;
        QTest::newRow("checksum mismatch keeps the frame")
            << frame(0x21, hex("010203"), 1) << 1 << 0x21 << hex("010203");
        // Nineteen bytes before the start still leave room to find it; the "20 stray bytes" row
        // below fails.
        QTest::newRow("19 stray bytes are skipped")
            << QByteArray(19, char(0x00)) + frame(0x40, {}) << 0 << 0x40 << QByteArray();
        QTest::newRow("stray bytes that look like a start")
            << hex("3300330133") + frame(0x40, hex("07")) << 0 << 0x40 << hex("07");
        QByteArray largest(maxReceiveLength, char(0xC3));
        // The length counts the code too, so L = 1025 carries maxReceiveLength payload bytes.
        QTest::newRow("L = 1025 is accepted") << frame(0x12, largest) << 0 << 0x12 << largest;
        QTest::newRow("L = 0 ends the attempt, the next frame is read")
            << hex("3333000040") + frame(0x40, {}) << 0 << 0x40 << QByteArray();
    }

    void receive()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, result);
        QFETCH(int, dataCode);
        QFETCH(QByteArray, payload);

        LinkPort port;
        QVERIFY(port.open());
        QVERIFY(port.pty.write(line));
        auto packet = std::make_unique<Packet>();
        // 0xEE marks every byte the call leaves alone.
        memset(packet.get(), 0xEE, sizeof(Packet));

        QCOMPARE(receivePacket(packet.get(), &port.handle), result);
        QCOMPARE(int(packet->dataCode), dataCode);
        QCOMPARE(int(packet->length), int(payload.size()));
        QCOMPARE(QByteArray(reinterpret_cast<char *>(packet->payload), int(payload.size())).toHex(),
                 payload.toHex());
        // Nothing is written past the payload that arrived.
        if (payload.size() < maxReceiveLength)
            QCOMPARE(packet->payload[payload.size()], uint8_t(0xEE));
    }

    void receiveFails_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("after");   // what a second call then receives, hex

        // The failed call stops short of the frame, which the second call then reads whole.
        QTest::newRow("20 stray bytes") << QByteArray(20, char(0x55)) + frame(0x40, {})
                                        << frame(0x40, {}).toHex();
        // The header is read shifted by one: length 0x3300, so the frame is lost to this call.
        QTest::newRow("stray 0x33 before a frame") << hex("33") + frame(0x40, {}) << QByteArray();
        // One byte more than the largest accepted payload.
        QTest::newRow("L = 1026 is refused")
            << frame(0x12, QByteArray(maxReceiveLength + 1, char(0x00))) << QByteArray();
        // Of this frame's 57 bytes (4 header, the code, 50 payload, 2 sum), only 30 arrive.
        QTest::newRow("frame cut short") << frame(0x12, QByteArray(50, 'x')).left(30) << QByteArray();
        // Without a second 0x33 the remaining bytes hold no start, so the call runs out of
        // attempts.
        QTest::newRow("second sync byte wrong") << hex("33320001400040") << QByteArray();
    }

    void receiveFails()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, after);

        LinkPort port;
        QVERIFY(port.open());
        QVERIFY(port.pty.write(line));
        auto packet = std::make_unique<Packet>();
        QCOMPARE(receivePacket(packet.get(), &port.handle), -1);
        // Only rows that leave a whole frame on the line get a second call.
        if (!after.isEmpty()) {
            QCOMPARE(receivePacket(packet.get(), &port.handle), 0);
            QCOMPARE(int(packet->dataCode), 0x40);
        }
    }

    // 20 attempts of one 1-byte read each, 25 + 25 ms: never less than one second. The count
    // of attempts is checked by the stray-byte rows; the upper bound only says it returns.
    void silentLineTakesAboutASecond()
    {
        LinkPort port;
        QVERIFY(port.open());
        Packet packet;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(receivePacket(&packet, &port.handle), -1);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 1000 && elapsed < 3000, qPrintable(QString::number(elapsed) + " ms"));
    }

    // A frame sent in bursts with gaps under the 25 ms interval is still one frame. A loaded
    // machine may wake the sender too late for a gap; such a try proves nothing and is made
    // again. A gap counts from before one burst's write to after the next one's.
    void trickledFrame()
    {
        using Clock = std::chrono::steady_clock;
        // The frame is 134 bytes, sent as nine 16-byte bursts (the last one 6 bytes) with 5 ms
        // sleeps between them.
        const QByteArray line = frame(0x10, QByteArray(127, 'q'));
        int tries = 0;
        for (;;) {
            ++tries;
            // A fresh port for each try keeps bytes from a failed try away from the next.
            LinkPort port;
            QVERIFY(port.open());
            Clock::duration widestGap{};
            JoiningThread device([&] {
                Clock::time_point before = Clock::now();
                for (int i = 0; i < line.size(); i += 16) {
                    const Clock::time_point start = Clock::now();
                    port.pty.write(line.mid(i, 16));
                    const Clock::time_point end = Clock::now();
                    if (i > 0)
                        widestGap = std::max(widestGap, end - before);
                    before = start;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
            Packet packet;
            const int result = receivePacket(&packet, &port.handle);
            // Joining first means the sender thread has finished writing widestGap before it is
            // read.
            device.join();
            // A try whose gaps reached 25 ms is discarded, for up to 10 tries; the tenth is judged
            // whatever its gaps.
            if (widestGap >= std::chrono::milliseconds(25) && tries < 10)
                continue;
            QVERIFY2(widestGap < std::chrono::milliseconds(25),
                     "the sender could not keep its gaps under 25 ms in 10 tries");
            QCOMPARE(result, 0);
            QCOMPARE(int(packet.length), 127);
            break;
        }
    }

    void hungUpLineFails()
    {
        LinkPort port;
        QVERIFY(port.open());
        port.pty.closeMaster();
        Packet packet;
        QCOMPARE(receivePacket(&packet, &port.handle), -1);
    }

    // Whatever the line carries, a call ends with a known result and a length that fits.
    void garbageNeverBreaksIt()
    {
        LinkPort port;
        QVERIFY(port.open());
        // A fixed seed makes the line the same on every run.
        QRandomGenerator random(20240917);
        QByteArray line;
        while (line.size() < 64 * 1024) {
            // Out of ten draws: three are sync bytes, and two are small bytes 0 to 4 that read as
            // lengths. One is a whole frame of up to 39 payload bytes with its checksum spoiled
            // half the time. Four are random bytes.
            const quint32 kind = random.bounded(10);
            if (kind < 3) {
                line += char(0x33);
            } else if (kind < 5) {
                line += char(random.bounded(5));   // small length bytes
            } else if (kind < 6) {
                QByteArray payload(int(random.bounded(40)), '\0');
                for (char &c : payload)
                    c = char(random.bounded(256));
                line += frame(uint8_t(random.bounded(256)), payload, int(random.bounded(2)));
            } else {
                line += char(random.bounded(256));
            }
        }
        std::atomic<bool> sent{false};
        // The sender writes in 512-byte pieces while the loop below receives, so a frame may
        // straddle two pieces.
        JoiningThread device([&] {
            for (int i = 0; i < line.size(); i += 512)
                port.pty.write(line.mid(i, 512));
            sent = true;
        });
        auto packet = std::make_unique<Packet>();
        int frames = 0;
        bool broken = false;
        for (;;) {
            const int result = receivePacket(packet.get(), &port.handle);
            // A -1 while the sender is still writing only means nothing usable has arrived yet;
            // once everything is sent, a -1 ends the loop.
            if (result == -1 && sent)
                break;
            if (result == -1)
                continue;
            // Any result other than 0 or 1, or a length past maxReceiveLength, marks the run as
            // broken.
            broken = broken || (result != 0 && result != 1) || packet->length > maxReceiveLength;
            ++frames;
        }
        device.join();
        QVERIFY(!broken);
        QVERIFY(frames > 0);
    }

    void dumpPacketLayout()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        Packet packet = {};
        packet.dataCode = 0x40;
        packet.length = 3;
        packet.payload[0] = 0x01;
        packet.payload[1] = 0xAB;
        packet.payload[2] = 0x00;

        // Flushing before the switch keeps earlier buffered output out of the file.
        fflush(stdout);
        // The saved descriptor brings the real standard output back after the dump.
        const int saved = dup(1);
        FILE *file = fopen(path.toLocal8Bit().constData(), "w");
        QVERIFY(file);
        dup2(fileno(file), 1);
        dumpPacket(&packet);
        // This flush pushes dumpPacket's buffered text into the file before descriptor 1 is
        // restored.
        fflush(stdout);
        dup2(saved, 1);
        ::close(saved);
        fclose(file);

        QFile out(path);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // Code and length come as two uppercase hex digits, and each payload byte is followed by a
        // space, the last one included.
        QCOMPARE(out.readAll(), QByteArray("DataCode: 40, Length: 03\nContents: 01 AB 00 \n"));
    }
};

// No widgets are used, so a non-GUI application is enough.
QTEST_GUILESS_MAIN(TestPacket)
#include "tst_packet.moc"
