/*
 * Every 10 ms a timer writes one to four random bytes directly to the port, skipping the write
 * queue.
 */
#include "simpledevices.h"

#include "ptyport.h"

#include <QRandomGenerator>

NoiseDevice::NoiseDevice(const QString &comDir, int port, QObject *parent)
    : Device(comDir, port, parent)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &NoiseDevice::sendNoise);
    m_timer.start();
}

void NoiseDevice::sendNoise()
{
    QRandomGenerator *random = QRandomGenerator::global();
    QByteArray bytes;
    const int count = 1 + int(random->bounded(4));
    while (bytes.size() < count) {
        // Redrawing on 0x33 instead of dropping it keeps the count exact; bounded(4) yields 0 to
        // 3, so count is 1 to 4.
        const char c = char(random->bounded(256));
        if (quint8(c) != 0x33)
            bytes.append(c);
    }
    // Noise nobody reads is dropped rather than piled up.
    pty()->writeNow(bytes);
}
