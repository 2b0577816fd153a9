// Device time: ticks of 1/4096 s since timeEpoch, local time.
#pragma once

#include <QDateTime>
#include "platform/winserial.h"

QDateTime timeEpoch();                          // parsed afresh at every call
qint64 deviceTicks(const QDateTime &pcTime);    // (ms since epoch << 12) / 1000, truncating
QDateTime pcTimeFromTicks(qint64 ticks);        // epoch + (ticks * 1000) / 4096 ms
void timeBytes(qint64 ticks, int bytes[6]);     // bits 47..0, most significant first
qint64 ticksFromBytes(const uint8_t bytes[6]);  // 48 bits as stored, most significant first
qint64 msFromTicks(qint64 ticks);               // (ticks * 1000) / 4096, truncating

int setDeviceTime(HANDLE *port, const int bytes[6]);
int syncDeviceClock(HANDLE *port);
