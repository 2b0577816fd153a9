#include "devicelink/packet.h"

#include <cstdio>

namespace {

constexpr uint8_t syncByte = 0x33;
constexpr int attempts = 20;

// True when the read succeeded and delivered every byte asked for.
bool arrives(HANDLE port, void *buffer, DWORD count)
{
    DWORD got = 0;
    return ReadFile(port, buffer, count, &got, nullptr) && got == count;
}

} // namespace

int sendPacket(Packet *packet, HANDLE *port)
{
    // The checksum is stored behind the payload; past 1022 bytes it would not fit.
    if (packet->length > maxSendLength)
        return -1;

    const unsigned frameLength = packet->length + 1u;
    const uint8_t header[5] = {syncByte, syncByte, uint8_t(frameLength >> 8), uint8_t(frameLength),
                               packet->dataCode};
    uint16_t checksum = packet->dataCode;
    for (unsigned i = 0; i < packet->length; ++i)
        checksum += packet->payload[i];
    packet->payload[packet->length] = uint8_t(checksum >> 8);
    packet->payload[packet->length + 1] = uint8_t(checksum);

    DWORD written = 0;
    if (!WriteFile(*port, header, sizeof header, &written, nullptr))
        return -1;
    if (!WriteFile(*port, packet->payload, packet->length + 2u, &written, nullptr))
        return -1;
    return 0;
}

int receivePacket(Packet *packet, HANDLE *port)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // An ended attempt starts nothing over: the next one reads on from here.
        uint16_t sum = 0;
        uint8_t first;
        if (!arrives(*port, &first, 1) || first != syncByte)
            continue;
        uint8_t header[4];   // second sync, length high, length low, dataCode
        if (!arrives(*port, header, sizeof header) || header[0] != syncByte)
            continue;
        const unsigned frameLength = header[1] * 256u + header[2];
        if (frameLength < 1 || frameLength > maxReceiveLength + 1u)
            continue;

        packet->length = uint16_t(frameLength - 1);
        packet->dataCode = header[3];
        sum += header[3];
        if (packet->length && !arrives(*port, packet->payload, packet->length))
            continue;
        for (unsigned i = 0; i < packet->length; ++i)
            sum += packet->payload[i];

        uint8_t checksum[2];
        if (!arrives(*port, checksum, sizeof checksum))
            continue;
        return checksum[0] * 256u + checksum[1] == sum ? 0 : 1;
    }
    return -1;
}

void closeDevice(HANDLE *port)
{
    CloseHandle(*port);
}

void dumpPacket(Packet *packet)
{
    printf("DataCode: %02X, Length: %02X\nContents: ", packet->dataCode, packet->length);
    // A length past the payload area would print what lies behind it.
    const unsigned shown = packet->length < maxReceiveLength ? packet->length : maxReceiveLength;
    for (unsigned i = 0; i < shown; ++i)
        printf("%02X ", packet->payload[i]);
    printf("\n");
    fflush(stdout);
}
