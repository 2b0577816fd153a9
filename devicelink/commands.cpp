/*
 * Turns each controller request into one call over sendPacket and receivePacket. buildRequest
 * fills a Packet, and exchange sends it and reads the answer back into that same Packet. One of
 * three checks then judges the answer: an ACK dataCode (ackRequest, ack20), a dataCode plus first
 * payload byte (queryWithCode), or a dataCode plus an exact length (queryWithLength). sendOnly
 * requests await no answer, and readBE decodes status fields. Requests return 0 on success and -1
 * on failure, except query10_00 and waitForAck, which can also return 1, and peakOfQuery10_10,
 * which returns a peak.
 */
#include "devicelink/commands.h"

namespace {

// Sends the request in `packet` and receives its answer into the same Packet.
// A failed send leaves nothing to receive; a checksum mismatch counts as no answer.
int exchange(HANDLE *port, Packet *packet)
{
    if (sendPacket(packet, port) != 0)
        return -1;
    if (receivePacket(packet, port) != 0)
        return -1;
    return 0;
}

// Resets dataCode and length, then copies the low 8 bits of each int in order. For example,
// dataCode 0x20 with {0x0A, 300} gives payload 0A 2C and length 2. Payload bytes past the new
// length keep whatever they held.
void buildRequest(Packet *packet, uint8_t dataCode, std::initializer_list<int> bytes)
{
    packet->dataCode = dataCode;
    packet->length = 0;
    for (int byte : bytes)
        packet->payload[packet->length++] = static_cast<uint8_t>(byte & 0xFF);
}

// Query pattern: request and answer in the caller's Packet; the answer's dataCode is
// tested first, then payload[0] (only when the answer carries one).
int queryWithCode(HANDLE *port, Packet *packet, uint8_t dataCode, std::initializer_list<int> bytes,
                  uint8_t answerCode, uint8_t answerFirstByte)
{
    buildRequest(packet, dataCode, bytes);
    if (exchange(port, packet) != 0)
        return -1;
    // Returns -1 here, but the received answer stays in the caller's Packet.
    if (packet->dataCode != answerCode)
        return -1;
    // The length test comes first, so an empty answer is never judged by a payload[0] left over
    // from the request.
    if (packet->length < 1 || packet->payload[0] != answerFirstByte)
        return -1;
    return 0;
}

// Query pattern whose answer is told by its dataCode and length.
int queryWithLength(HANDLE *port, Packet *packet, uint8_t dataCode, std::initializer_list<int> bytes,
                    uint8_t answerCode, int answerLength)
{
    buildRequest(packet, dataCode, bytes);
    if (exchange(port, packet) != 0)
        return -1;
    if (packet->dataCode != answerCode)
        return -1;
    // The length must match exactly: getControllerStatus accepts only 127 bytes, so an answer of
    // 126 or 128 bytes fails.
    if (packet->length != answerLength)
        return -1;
    return 0;
}

// Uses a Packet of its own, so the caller gets nothing back. Success means only that both writes
// in sendPacket went through.
int sendOnly(HANDLE *port, uint8_t dataCode, std::initializer_list<int> bytes)
{
    Packet packet;
    buildRequest(&packet, dataCode, bytes);
    return sendPacket(&packet, port) == 0 ? 0 : -1;
}

// dataCode 0x20 requests: a subcommand byte alone, or a subcommand followed by one value byte.
int ack20(HANDLE *port, int code) { return ackRequest(port, 0x20, {code}); }
int ack20(HANDLE *port, int code, int v) { return ackRequest(port, 0x20, {code, v}); }

// Multi-byte status fields are most significant byte first.
int64_t readBE(const Packet &packet, int offset, int count)
{
    // Shifts in one byte per step, most significant first. Firmware bytes 00 59 give 0x0059 = 89,
    // and the five id bytes 02 00 00 00 00 give 0x0200000000.
    int64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | packet.payload[offset + i];
    return value;
}

} // namespace

int ackRequest(HANDLE *port, uint8_t dataCode, std::initializer_list<int> bytes)
{
    Packet packet;
    buildRequest(&packet, dataCode, bytes);
    if (exchange(port, &packet) != 0)
        return -1;
    // Only the answer's dataCode is tested; its payload is ignored.
    return packet.dataCode == ackDataCode ? 0 : -1;
}

int64_t ControllerStatus::controllerId(const Packet &status) { return readBE(status, idOffset, idBytes); }
int ControllerStatus::firmwareVersion(const Packet &status) { return static_cast<int>(readBE(status, firmwareVersionOffset, firmwareVersionBytes)); }
// A single payload byte, so the result lies in 0..255.
int ControllerStatus::zigbeeChannel(const Packet &status) { return status.payload[zigbeeChannelOffset]; }

int64_t SensorStatus::sensorId(const Packet &status) { return readBE(status, idOffset, idBytes); }
int SensorStatus::firmwareVersion(const Packet &status) { return static_cast<int>(readBE(status, firmwareVersionOffset, firmwareVersionBytes)); }

// These are fire-and-forget requests: nothing is read back, so a silent controller still yields 0.
int sendCmd18(HANDLE *port) { return sendOnly(port, 0x18, {}); }
int sendCmd13(HANDLE *port) { return sendOnly(port, 0x13, {}); }
int startMemoryErase(HANDLE *port) { return sendOnly(port, 0x2A, {0x08}); }

// The expected first answer byte is the request byte plus one (0x24 to 0x25). readTagList and the
// 0x14 queries follow the same rule; readMemoryBlock does not.
int query20_24(HANDLE *port, Packet *packet) { return queryWithCode(port, packet, 0x20, {0x24}, 0x20, 0x25); }

int cmd20_0C(HANDLE *port) { return ack20(port, 0x0C); }
int cmd20_0B(HANDLE *port) { return ack20(port, 0x0B); }
int cmd20_23(HANDLE *port) { return ack20(port, 0x23); }
int cmd20_22(HANDLE *port) { return ack20(port, 0x22); }
int cmd20_21(HANDLE *port) { return ack20(port, 0x21); }
int cmd20_20(HANDLE *port) { return ack20(port, 0x20); }

int readMemoryBlock(HANDLE *port, int address, Packet *packet)
{
    // Negative addresses are huge as unsigned and fall out here too.
    if (static_cast<uint32_t>(address) >= memoryModuleSize)
        return -1;
    // The address is rounded down to a multiple of 5 and sent as three bytes, high first. For
    // example, 0x4FFFF becomes 0x4FFFB and is sent as 04 FF FB.
    const int a = address - address % 5;
    return queryWithCode(port, packet, 0x2A, {0x00, a >> 16, a >> 8, a}, 0x2A, 0x02);
}

int waitForAck(HANDLE *port)
{
    Packet packet;
    const int received = receivePacket(&packet, port);
    // The codes are ordered differently from receivePacket: 1 means no frame arrived within its
    // attempts, -1 means a checksum mismatch or a non-ACK answer, and 0 means an ACK.
    if (received == -1)
        return 1;
    if (received != 0)
        return -1;
    return packet.dataCode == ackDataCode ? 0 : -1;
}

int eraseEvents(HANDLE *port) { return ackRequest(port, 0x10, {0x2F}); }
int readTagList(HANDLE *port, Packet *packet) { return queryWithCode(port, packet, 0x10, {0x20}, 0x10, 0x21); }
int query10_10(HANDLE *port, Packet *packet) { return queryWithLength(port, packet, 0x10, {0x10}, 0x10, 3); }

int query10_00(HANDLE *port, Packet *packet)
{
    buildRequest(packet, 0x10, {0x00});
    if (exchange(port, packet) != 0)
        return -1;
    // 0 for an ACK, 1 for an answer of dataCode 0x01, and -1 for any other dataCode.
    if (packet->dataCode == ackDataCode)
        return 0;
    if (packet->dataCode == 0x01)
        return 1;
    return -1;
}

int erasePairedSensor(HANDLE *port, int slot) { return ack20(port, 0x0A, slot); }
int cmd20_09(HANDLE *port, int v) { return ack20(port, 0x09, v); }
int setZigbeeChannel(HANDLE *port, int channel) { return ack20(port, 0x08, channel); }
int cmd20_11(HANDLE *port) { return ack20(port, 0x11); }
int cmd20_10(HANDLE *port, int v) { return ack20(port, 0x10, v); }
int cmd20_06(HANDLE *port, int v) { return ack20(port, 0x06, v); }
// Only the low four bits are sent, so 0x1A goes out as 0x0A.
int cmd20_05(HANDLE *port, int v) { return ack20(port, 0x05, v & 0x0F); }
int cmd20_04(HANDLE *port, int v) { return ack20(port, 0x04, v); }
int cmd20_03(HANDLE *port, int v) { return ack20(port, 0x03, v); }
int cmd20_02(HANDLE *port, int v) { return ack20(port, 0x02, v); }

int getSensorStatus(HANDLE *port, Packet *packet)
{
    return queryWithLength(port, packet, 0x20, {0x00}, 0x20, SensorStatus::size);
}

int getControllerStatus(HANDLE *port, Packet *packet)
{
    // The 127-byte answer is the layout that ControllerStatus decodes.
    return queryWithLength(port, packet, 0x10, {0x01}, 0x10, ControllerStatus::size);
}

int cmd20_11Checked(HANDLE *port) { return cmd20_11(port) == 0 ? 0 : -1; }

int peakOfQuery10_10(HANDLE *port)
{
    // Each query gets a fresh Packet. query10_10 guarantees three bytes, so payload[2] is a
    // received byte; the peak lies in 0..255. Any failed query returns -1 and discards the peak
    // found so far.
    int peak = 0;
    for (int i = 0; i < 100; ++i) {
        Packet packet;
        if (query10_10(port, &packet) != 0)
            return -1;
        if (packet.payload[2] > peak)
            peak = packet.payload[2];
    }
    return peak;
}

int cmd14_02(HANDLE *port) { return ackRequest(port, 0x14, {0x02}); }

int cmd14_06(HANDLE *port, const int values[cmd14_06Values])
{
    Packet packet;
    packet.dataCode = 0x14;
    packet.length = 0;
    packet.payload[packet.length++] = 0x06;
    // The payload is 0x06 followed by twenty bytes, 21 in all. A value of 300 goes out as 01 2C.
    for (int i = 0; i < cmd14_06Values; ++i) {
        packet.payload[packet.length++] = static_cast<uint8_t>((values[i] >> 8) & 0xFF);
        packet.payload[packet.length++] = static_cast<uint8_t>(values[i] & 0xFF);
    }
    if (exchange(port, &packet) != 0)
        return -1;
    return packet.dataCode == ackDataCode ? 0 : -1;
}

int query14_04(HANDLE *port, Packet *packet) { return queryWithCode(port, packet, 0x14, {0x04}, 0x14, 0x05); }
int query14_22(HANDLE *port, Packet *packet) { return queryWithCode(port, packet, 0x14, {0x22}, 0x14, 0x23); }
int query14_00(HANDLE *port, Packet *packet) { return queryWithCode(port, packet, 0x14, {0x00}, 0x14, 0x01); }
