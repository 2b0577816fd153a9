/*
 * Builds the bytes a test loads into the simulated memory module and parses a written dump file
 * back into header and records. dumpFrame and readDump mirror each other: a frame carries dataCode
 * 0x2A and a payload of kind byte 0x01 followed by the record. requests reduces a controller
 * transcript to slot addresses and request markers.
 */
#include "dumpcheck.h"

#include <QDataStream>
#include <QFile>

#include "recording/dumpfile.h"
#include "tools/zavsim/wireframe.h"

QByteArray record(int n, int seed)
{
    QByteArray r(n, '\0');
    for (int i = 0; i < n; ++i)
        r[i] = char((seed * 31 + i * 7) & 0xFF);
    if (n >= 4)
        r[1] = r[2] = '\x33';
    return r;
}

QByteArray identity(qint64 ticks, int sensorId, int n)
{
    QByteArray r;
    // The low 48 bits of ticks, most significant byte first; together with the sensor id these
    // take 7 of the n bytes.
    for (int shift = 40; shift >= 0; shift -= 8)
        r.append(char((ticks >> shift) & 0xFF));
    r.append(char(sensorId));
    return r + record(n - 7, sensorId);
}

QByteArray dumpFrame(const QByteArray &record)
{
    return wire::frame(0x2A, QByteArray(1, '\x01') + record);
}

Dump readDump(const QString &path)
{
    Dump dump;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        dump.problem = QStringLiteral("cannot open ") + path;
        return dump;
    }
    dump.bytes = file.readAll();
    dump.header = dump.bytes.left(DumpFile::headerSize);
    if (dump.header.size() < DumpFile::headerSize) {
        dump.problem = QStringLiteral("header of %1 bytes").arg(dump.header.size());
        return dump;
    }
    file.seek(DumpFile::headerSize);
    QDataStream stream(&file);
    Packet packet;
    for (;;) {
        const qint64 at = file.pos();
        const uint8_t result = readPacketFromStream(&packet, &stream);
        // Only a 0xFF result at exactly the end of the file ends cleanly; anywhere else it is
        // reported like any failed frame.
        if (result == 0xFF && at == file.size())
            return dump;
        if (result != 0 || packet.dataCode != 0x2A || packet.length < 1 || packet.payload[0] != 0x01) {
            dump.problem = QStringLiteral("frame at offset %1: result %2, dataCode %3, length %4")
                               .arg(at).arg(result).arg(packet.dataCode).arg(packet.length);
            return dump;
        }
        dump.records.append(QByteArray(reinterpret_cast<const char *>(packet.payload + 1), packet.length - 1));
    }
}

QList<int> requests(const QList<QByteArray> &transcript)
{
    QList<int> out;
    for (const QByteArray &frame : transcript) {
        const QByteArray body = wire::body(frame);
        if (body == QByteArray::fromHex("1001"))
            out << statusRequest;
        else if (body.size() == 5 && body.startsWith(QByteArray::fromHex("2A00")))
            out << (quint8(body[2]) << 16 | quint8(body[3]) << 8 | quint8(body[4]));
        else
            out << otherRequest;
    }
    return out;
}
