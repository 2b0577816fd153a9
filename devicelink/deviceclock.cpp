#include "devicelink/deviceclock.h"

#include "devicelink/commands.h"

QDateTime timeEpoch()
{
    // 24-hour "hh" without an AM/PM marker; the result is local time.
    return QDateTime::fromString(QStringLiteral("20120928080000000"),
                                 QStringLiteral("yyyyMMddhhmmsszzz"));
}

qint64 deviceTicks(const QDateTime &pcTime)
{
    const qint64 d = pcTime.toMSecsSinceEpoch() - timeEpoch().toMSecsSinceEpoch();
    // d << 12, written as a product: shifting a negative value left is undefined in C++17.
    return (d * 4096) / 1000;
}

qint64 msFromTicks(qint64 ticks)
{
    return (ticks * 1000) / 4096;
}

QDateTime pcTimeFromTicks(qint64 ticks)
{
    return timeEpoch().addMSecs(msFromTicks(ticks));
}

qint64 ticksFromBytes(const uint8_t bytes[6])
{
    qint64 ticks = 0;
    for (int i = 0; i < 6; ++i)
        ticks = ticks << 8 | bytes[i];
    return ticks;
}

void timeBytes(qint64 ticks, int bytes[6])
{
    for (int i = 0; i < 6; ++i)
        bytes[i] = static_cast<int>((ticks >> (40 - 8 * i)) & 0xFF);
}

int setDeviceTime(HANDLE *port, const int bytes[6])
{
    return ackRequest(port, 0x20, {0x0F, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]});
}

int syncDeviceClock(HANDLE *port)
{
    int bytes[6];
    timeBytes(deviceTicks(QDateTime::currentDateTime()), bytes);
    return setDeviceTime(port, bytes) == 0 ? 0 : -1;
}
