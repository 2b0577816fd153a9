// One message of the device link and its wire frame.
#pragma once

#include <cstdint>
#include "platform/winserial.h"

struct Packet {
    uint8_t dataCode;
    uint16_t length;      // payload bytes in use
    uint8_t payload[1024];
};

constexpr uint8_t ackDataCode = 0x40;
constexpr int maxSendLength = 1022;   // the checksum goes right behind the payload
constexpr int maxReceiveLength = 1024;

int sendPacket(Packet *packet, HANDLE *port);
int receivePacket(Packet *packet, HANDLE *port);
void closeDevice(HANDLE *port);
void dumpPacket(Packet *packet);
