#include "recording/dumpfile.h"

#include <QDataStream>

#include "devicelink/commands.h"

namespace {

constexpr uint8_t syncByte = 0x33;
constexpr uint8_t endOfData = 0xFF;

// One byte from the stream; false at its end or when the read failed.
bool nextByte(QDataStream *stream, uint8_t *byte)
{
    if (stream->atEnd() || stream->status() != QDataStream::Ok)
        return false;
    quint8 b = 0;
    *stream >> b;
    *byte = b;
    return stream->status() == QDataStream::Ok;
}

} // namespace

QByteArray DumpFile::header(const Packet &status, uint8_t sensorId)
{
    QByteArray bytes(headerSize, char(0xFF));
    for (int i = 0; i < ControllerStatus::size; ++i)
        bytes[i] = char(status.payload[i]);
    bool paired = false;
    for (int i = 0; i < ControllerStatus::pairingSlots; ++i)
        paired = paired || status.payload[ControllerStatus::pairingsOffset + i] == sensorId;
    if (!paired)
        bytes[ControllerStatus::pairingsOffset + ControllerStatus::pairingSlots - 1] = char(sensorId);
    return bytes;
}

void writePacketToStream(Packet *packet, QDataStream *stream)
{
    if (packet->length > maxReceiveLength) {
        stream->setStatus(QDataStream::WriteFailed);
        return;
    }
    // The frame's bytes in order, handed to the stream in one write rather than one call per
    // byte: the same bytes, at a fraction of the cost for a long download.
    char frame[maxReceiveLength + 7];
    const unsigned frameLength = packet->length + 1u;
    int at = 0;
    frame[at++] = char(syncByte);
    frame[at++] = char(syncByte);
    frame[at++] = char(frameLength >> 8);
    frame[at++] = char(frameLength & 0xFF);
    frame[at++] = char(packet->dataCode);
    uint16_t sum = packet->dataCode;
    for (unsigned i = 0; i < packet->length; ++i) {
        frame[at++] = char(packet->payload[i]);
        sum = uint16_t(sum + packet->payload[i]);
    }
    frame[at++] = char(sum >> 8);
    frame[at++] = char(sum & 0xFF);
    stream->writeRawData(frame, at);
}

uint8_t readPacketFromStream(Packet *packet, QDataStream *stream)
{
    uint8_t byte;
    // Sync search: a 0x33 followed by anything else starts the search afresh after it.
    for (;;) {
        if (!nextByte(stream, &byte))
            return endOfData;
        if (byte != syncByte)
            continue;
        if (!nextByte(stream, &byte))
            return endOfData;
        if (byte == syncByte)
            break;
    }

    uint8_t high, low;
    if (!nextByte(stream, &high) || !nextByte(stream, &low))
        return endOfData;
    const unsigned frameLength = high * 256u + low;
    if (frameLength == 0) {
        packet->length = 0;
        return 2;
    }
    const unsigned claimed = frameLength - 1;
    packet->length = uint16_t(claimed < unsigned(maxReceiveLength) ? claimed : maxReceiveLength);

    if (!nextByte(stream, &packet->dataCode))
        return endOfData;
    uint16_t sum = packet->dataCode;
    for (unsigned i = 0; i < packet->length; ++i) {
        if (!nextByte(stream, &packet->payload[i]))
            return endOfData;
        sum = uint16_t(sum + packet->payload[i]);
    }

    if (!nextByte(stream, &high) || !nextByte(stream, &low))
        return endOfData;
    return sum == high * 256u + low ? 0 : 1;
}
