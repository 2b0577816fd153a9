// Wire frame helpers shared by the simulated devices and the tests: 33 33, length (dataCode + payload),
// dataCode, payload, 16-bit sum of dataCode and payload.
#pragma once

#include <QByteArray>

namespace wire {

inline quint16 checksum(const QByteArray &body)   // body = dataCode + payload
{
    quint16 sum = 0;
    for (char c : body)
        sum = quint16(sum + quint8(c));
    return sum;
}

inline QByteArray frame(const QByteArray &body, quint16 sumDelta = 0)
{
    QByteArray f;
    f.reserve(body.size() + 6);
    f.append('\x33').append('\x33');
    f.append(char((body.size() >> 8) & 0xFF)).append(char(body.size() & 0xFF));
    f.append(body);
    const quint16 sum = quint16(checksum(body) + sumDelta);
    f.append(char(sum >> 8)).append(char(sum & 0xFF));
    return f;
}

inline QByteArray frame(quint8 dataCode, const QByteArray &payload, quint16 sumDelta = 0)
{
    return frame(QByteArray(1, char(dataCode)) + payload, sumDelta);
}

// dataCode + payload of a complete frame.
inline QByteArray body(const QByteArray &frame)
{
    return frame.mid(4, frame.size() - 6);
}

inline bool checksumMatches(const QByteArray &frame)
{
    const quint16 sent = quint16(quint8(frame.at(frame.size() - 2)) << 8 | quint8(frame.at(frame.size() - 1)));
    return sent == checksum(body(frame));
}

} // namespace wire
