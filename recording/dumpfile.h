// The dump file of a memory-module download: a 512-byte header that keeps the controller's
// status, then one wire frame for each record the memory module held, in memory order.
// The frames are read one byte at a time through a QDataStream, and written through it.
#pragma once

#include <QByteArray>

#include <cstdint>

#include "devicelink/packet.h"

class QDataStream;

namespace DumpFile {
constexpr int headerSize = 512;             // 127 status bytes, then 0xFF
constexpr uint8_t frameDataCode = 0x2A;
constexpr uint8_t recordKind = 0x01;        // payload byte 0 of every frame of the file

// The header for a recording of `sensorId`: the ControllerStatus as the controller sent it,
// except that a sensor id found in none of the eight pairing slots takes the eighth.
QByteArray header(const Packet &status, uint8_t sensorId);
}

/// Writes the packet as one wire frame: 33 33, length + 1 (high, low), dataCode, the payload,
/// the 16-bit sum of dataCode and payload (high, low). The packet is left unchanged.
/// A packet claiming more than 1024 payload bytes writes nothing and marks the stream
/// QDataStream::WriteFailed.
void writePacketToStream(Packet *packet, QDataStream *stream);

/// Reads the next wire frame from where the stream stands, skipping to just past the first
/// two consecutive sync bytes. At most 1024 payload bytes are stored; `length` never claims
/// more than that (a longer frame keeps its first 1024 and takes the two bytes after them
/// as its checksum).
/// @return 0 frame read, checksum matches; 1 frame read, checksum differs;
///         2 frame length 0 (`length` set to 0, nothing more read);
///         0xFF the data ended before a complete frame
uint8_t readPacketFromStream(Packet *packet, QDataStream *stream);
