// Dump-file frames: writePacketToStream's bytes and readPacketFromStream on given bytes.
#include <QtTest>
#include <QBuffer>
#include <QDataStream>

#include <cstring>

#include "recording/dumpfile.h"
#include "tools/zavsim/wireframe.h"

namespace {

// Returns the stored payload bytes up to the packet's length, never more than 1024, the most the
// reader keeps and the largest size the writer accepts.
QByteArray payloadOf(const Packet &p)
{
    return QByteArray(reinterpret_cast<const char *>(p.payload), qMin<int>(p.length, 1024));
}

// Serializes one packet through writePacketToStream into a fresh array, so a test sees exactly the
// frame bytes the writer emitted.
QByteArray written(Packet *packet)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    writePacketToStream(packet, &stream);
    return bytes;
}

Packet packetOf(uint8_t dataCode, const QByteArray &payload)
{
    Packet p;
    // The 0xEE filler behind the payload would appear in the frame if the writer sent more than
    // `length` bytes.
    memset(p.payload, 0xEE, sizeof p.payload);
    p.dataCode = dataCode;
    p.length = uint16_t(payload.size());
    // Callers pass at most 1024 bytes, so the copy fits the payload buffer.
    memcpy(p.payload, payload.constData(), size_t(payload.size()));
    return p;
}

} // namespace

class TestPacketStream : public QObject
{
    Q_OBJECT

private slots:
    void write_data()
    {
        QTest::addColumn<int>("dataCode");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("frame");
        // Frame layout: sync 33 33, a big-endian length counting dataCode plus payload (0002 = 1 +
        // 1), the dataCode, the payload, then a 16-bit sum of dataCode and payload bytes: 0x10 +
        // 0x01 = 0x0011.
        QTest::newRow("one byte") << 0x10 << QByteArray::fromHex("01") << QByteArray::fromHex("3333000210010011");
        QTest::newRow("no payload") << 0x40 << QByteArray() << QByteArray::fromHex("33330001400040");
        // Length 301 = 0x012D; the sum 0x20 + 300 * 0xFF = 0x12AF4 keeps only its low 16 bits,
        // 0x2AF4.
        QTest::newRow("checksum wraps") << 0x20 << QByteArray(300, char(0xFF))
                                        << QByteArray::fromHex("3333012d20") + QByteArray(300, char(0xFF))
                                               + QByteArray::fromHex("2af4");
        // The length 0x0100 needs both length bytes, and the 33 bytes inside the payload are
        // written as they are.
        QTest::newRow("dump record of 255 bytes") << 0x2A << QByteArray(1, '\x01') + QByteArray(255, '\x33')
                                                  << wire::frame(0x2A, QByteArray(1, '\x01') + QByteArray(255, '\x33'));
        QTest::newRow("1024 bytes") << 0x2A << QByteArray(1024, '\x01')
                                    << wire::frame(0x2A, QByteArray(1024, '\x01'));
    }

    // The packet stays as it was: no checksum is stored behind its payload.
    void write()
    {
        QFETCH(int, dataCode);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, frame);
        Packet p = packetOf(uint8_t(dataCode), payload);
        const Packet before = p;
        QCOMPARE(written(&p).toHex(), frame.toHex());
        QVERIFY(memcmp(&before, &p, sizeof p) == 0);
    }

    void writeRefusesMoreThan1024Bytes()
    {
        Packet p = packetOf(0x2A, QByteArray());
        // One byte past the largest payload: nothing may reach the array, and the stream reports
        // WriteFailed.
        p.length = 1025;
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        writePacketToStream(&p, &stream);
        QCOMPARE(bytes, QByteArray());
        QCOMPARE(stream.status(), QDataStream::WriteFailed);
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("dataCode");      // when a frame was read
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("consumed");

        const QByteArray ack = QByteArray::fromHex("33330001400040");
        // Result codes seen here: 0 a good frame, 1 a checksum mismatch, 2 a zero length field,
        // 0xFF no complete frame. Empty input gives 0xFF and consumes nothing.
        QTest::newRow("empty") << QByteArray() << 0xFF << 0 << QByteArray() << 0;
        // The stray 12 is skipped: 1 + 9 frame bytes = 10 consumed; the checksum 0x2A + 0x01 +
        // 0x05 = 0x0030.
        QTest::newRow("stray byte, then a frame") << QByteArray::fromHex("1233330003" "2a0105" "0030") << 0 << 0x2A
                                                  << QByteArray::fromHex("0105") << 10;
        // Only the first ACK is read (7 bytes); the second stays in the stream.
        QTest::newRow("ACK") << ack + ack << 0 << 0x40 << QByteArray() << 7;
        QTest::newRow("33 then another byte restarts the search") << QByteArray::fromHex("3312") + ack << 0 << 0x40
                                                                  << QByteArray() << 9;
        // The frame still fills dataCode and payload and consumes all 9 bytes even though 0x31
        // differs from the sum 0x30.
        QTest::newRow("checksum differs") << QByteArray::fromHex("33330003" "2a0105" "0031") << 1 << 0x2A
                                          << QByteArray::fromHex("0105") << 9;
        // Only the 4 sync and length bytes are consumed; the ACK behind them stays for the next
        // call.
        QTest::newRow("frame length 0") << QByteArray::fromHex("33330000") + ack << 2 << -1 << QByteArray() << 4;
        QTest::newRow("only a sync byte") << QByteArray::fromHex("33") << 0xFF << -1 << QByteArray() << 1;
        // The 33 here is followed by 40, not a second sync byte, so all 7 bytes are read without
        // finding a frame.
        QTest::newRow("no sync bytes") << QByteArray::fromHex("00010203403340") << 0xFF << -1 << QByteArray() << 7;
        // A frame cut short consumes every byte there is and reports 0xFF.
        QTest::newRow("cut after the length") << QByteArray::fromHex("33330003") << 0xFF << -1 << QByteArray() << 4;
        QTest::newRow("cut inside the payload") << QByteArray::fromHex("333300052a0102") << 0xFF << -1
                                                << QByteArray() << 7;
        QTest::newRow("cut inside the checksum") << QByteArray::fromHex("333300032a010500") << 0xFF << -1
                                                 << QByteArray() << 8;
        // The third 33 is taken as the length's high byte: 0x3300 claims far more than there is.
        QTest::newRow("three sync bytes") << QByteArray::fromHex("33") + ack << 0xFF << -1 << QByteArray() << 8;
        // 2 sync + 2 length + 1 dataCode + 1024 payload + 2 checksum = 1031 bytes; 33 bytes inside
        // the payload do not restart the search.
        QTest::newRow("1024 payload bytes") << wire::frame(0x2A, QByteArray(1024, '\x33')) << 0 << 0x2A
                                            << QByteArray(1024, '\x33') << 1024 + 7;
        QTest::newRow("dump record of 254 bytes") << wire::frame(0x2A, QByteArray(1, '\x01') + QByteArray(254, '\x42'))
                                                  << 0 << 0x2A << QByteArray(1, '\x01') + QByteArray(254, '\x42')
                                                  << 255 + 7;
    }

    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        QFETCH(int, dataCode);
        QFETCH(QByteArray, payload);
        QFETCH(int, consumed);
        // Reading through a QBuffer lets buffer.pos() show how many bytes one call consumed.
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QDataStream stream(&buffer);
        // The packet starts with length 0 and 0xEE filler, so leftovers from earlier rows cannot
        // match.
        Packet p = packetOf(0, QByteArray());
        QCOMPARE(int(readPacketFromStream(&p, &stream)), result);
        QCOMPARE(int(buffer.pos()), consumed);
        // Whatever the length field claims, the stored length never exceeds 1024.
        QVERIFY(p.length <= 1024);
        // Rows with dataCode -1 expect no frame, so the packet's contents are not checked.
        if (dataCode >= 0) {
            QCOMPARE(int(p.dataCode), dataCode);
            QCOMPARE(payloadOf(p).toHex(), payload.toHex());
        }
        if (result == 2)
            QCOMPARE(int(p.length), 0);
    }

    // A length field claiming more than 1024 payload bytes: the first 1024 are stored, the two
    // bytes after them are taken as the checksum, and the next call searches from there.
    void readMoreThan1024Bytes()
    {
        const QByteArray body = QByteArray(1, '\x2A') + QByteArray(1100, '\x55');
        QByteArray bytes = wire::frame(body) + wire::frame(0x40, QByteArray());
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QDataStream stream(&buffer);
        Packet p;
        QCOMPARE(int(readPacketFromStream(&p, &stream)), 1);
        QCOMPARE(int(p.length), 1024);
        QCOMPARE(payloadOf(p), QByteArray(1024, '\x55'));
        // 5 header bytes, 1024 stored bytes and two more 0x55 bytes taken as the checksum; the
        // remaining 74 payload bytes and the real checksum hold no 33 33, so the next call skips
        // them.
        QCOMPARE(buffer.pos(), 5 + 1024 + 2);
        QCOMPARE(int(readPacketFromStream(&p, &stream)), 0);
        QCOMPARE(int(p.dataCode), 0x40);
        // Nothing is left after the ACK frame, so the reader reports 0xFF.
        QCOMPARE(int(readPacketFromStream(&p, &stream)), 0xFF);
    }

    // Frames written one after another read back the same, with 33 33 inside payloads.
    void roundTrip()
    {
        QList<QByteArray> payloads;
        // Sizes on both sides of the one-byte length boundary and up to the 1024-byte maximum, all
        // filled with sync bytes.
        for (int n : {0, 1, 2, 254, 255, 1022, 1024})
            payloads << QByteArray(n, '\x33');
        // A payload that looks like a whole frame, and one with bytes 0xFF and 0x00.
        payloads << QByteArray::fromHex("3333000133") << QByteArray::fromHex("ff00ff");
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            for (int i = 0; i < payloads.size(); ++i) {
                // Each packet gets its own dataCode, so the read loop also checks the order.
                Packet p = packetOf(uint8_t(0x20 + i), payloads.at(i));
                writePacketToStream(&p, &out);
            }
            QCOMPARE(out.status(), QDataStream::Ok);
        }
        // A QDataStream built on a const QByteArray reads from the bytes just written.
        QDataStream in(bytes);
        Packet p;
        for (int i = 0; i < payloads.size(); ++i) {
            QCOMPARE(int(readPacketFromStream(&p, &in)), 0);
            QCOMPARE(int(p.dataCode), 0x20 + i);
            QCOMPARE(payloadOf(p), payloads.at(i));
        }
        QCOMPARE(int(readPacketFromStream(&p, &in)), 0xFF);
    }
};

QTEST_GUILESS_MAIN(TestPacketStream)
#include "tst_packetstream.moc"
