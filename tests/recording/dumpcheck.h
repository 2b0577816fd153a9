// Building a memory module's contents for the simulator, and reading a dump file back with
// readPacketFromStream, frame by frame.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// n record bytes of a pattern that also holds the sync bytes 33 33 where there is room.
QByteArray record(int n, int seed);
// The first record of a recording: its start time (6 bytes), its sensor id, then filler.
QByteArray identity(qint64 ticks, int sensorId, int n = 20);
// The wire frame of a record in a dump file: dataCode 0x2A, kind 0x01, the record.
QByteArray dumpFrame(const QByteArray &record);

struct Dump {
    QByteArray bytes;
    QByteArray header;          // the first 512 bytes
    QList<QByteArray> records;  // the record bytes of each frame, in file order
    QString problem;            // empty when every frame read back whole and well-formed
};
Dump readDump(const QString &path);

// The requests the controller received, in order: the slot address of each memory-block
// read, statusRequest for a status request, otherRequest for anything else.
constexpr int statusRequest = -1;
constexpr int otherRequest = -2;
QList<int> requests(const QList<QByteArray> &transcript);
