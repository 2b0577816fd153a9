// The controller's command set: one wrapper per request.
#pragma once

#include <cstdint>
#include <initializer_list>
#include "devicelink/packet.h"

// ControllerStatus: payload of the 0x10 [0x01] reply.
namespace ControllerStatus {
constexpr int size = 127;
constexpr int idOffset = 0;            // 40 bits, bytes 0..4, most significant first
constexpr int idBytes = 5;
constexpr int deviceIdOffset = 11;     // six letters, bytes 11..16
constexpr int deviceIdBytes = 6;
constexpr int firmwareVersionOffset = 17;   // bytes 17..18
constexpr int firmwareVersionBytes = 2;
constexpr int pairingsOffset = 20;     // eight slots, bytes 20..27
constexpr int pairingSlots = 8;
constexpr int zigbeeChannelOffset = 28;

int64_t controllerId(const Packet &status);
int firmwareVersion(const Packet &status);
int zigbeeChannel(const Packet &status);
}

// SensorStatus: payload of the 0x20 [0x00] reply.
namespace SensorStatus {
constexpr int size = 19;
constexpr int idOffset = 1;            // 40 bits, bytes 1..5
constexpr int idBytes = 5;
constexpr int firmwareVersionOffset = 11;   // bytes 11..12
constexpr int firmwareVersionBytes = 2;

int64_t sensorId(const Packet &status);
int firmwareVersion(const Packet &status);
}

constexpr uint32_t memoryModuleSize = 0x50000;   // readMemoryBlock addresses lie below

// ACK pattern in a Packet of its own: only the low 8 bits of each byte are sent; 0 when the
// answer arrives with a matching checksum and dataCode 0x40, else -1.
int ackRequest(HANDLE *port, uint8_t dataCode, std::initializer_list<int> bytes);

int sendCmd18(HANDLE *port);
int sendCmd13(HANDLE *port);
int startMemoryErase(HANDLE *port);
int query20_24(HANDLE *port, Packet *packet);
int cmd20_0C(HANDLE *port);
int cmd20_0B(HANDLE *port);
int cmd20_23(HANDLE *port);
int cmd20_22(HANDLE *port);
int cmd20_21(HANDLE *port);
int cmd20_20(HANDLE *port);
int readMemoryBlock(HANDLE *port, int address, Packet *packet);
int waitForAck(HANDLE *port);
int eraseEvents(HANDLE *port);
int readTagList(HANDLE *port, Packet *packet);
int query10_10(HANDLE *port, Packet *packet);
int query10_00(HANDLE *port, Packet *packet);
int erasePairedSensor(HANDLE *port, int slot);
int cmd20_09(HANDLE *port, int v);
int setZigbeeChannel(HANDLE *port, int channel);
int cmd20_11(HANDLE *port);
int cmd20_10(HANDLE *port, int v);
int cmd20_06(HANDLE *port, int v);
int cmd20_05(HANDLE *port, int v);
int cmd20_04(HANDLE *port, int v);
int cmd20_03(HANDLE *port, int v);
int cmd20_02(HANDLE *port, int v);
int getSensorStatus(HANDLE *port, Packet *packet);
int getControllerStatus(HANDLE *port, Packet *packet);
int cmd20_11Checked(HANDLE *port);
int peakOfQuery10_10(HANDLE *port);

// Requests of dataCode 0x14, carried for the second controller product; no program calls them.
// cmd14_06 sends each of its ten values as two bytes, bits 8..15 then bits 0..7.
constexpr int cmd14_06Values = 10;
int cmd14_02(HANDLE *port);
int cmd14_06(HANDLE *port, const int values[cmd14_06Values]);
int query14_04(HANDLE *port, Packet *packet);
int query14_22(HANDLE *port, Packet *packet);
int query14_00(HANDLE *port, Packet *packet);
