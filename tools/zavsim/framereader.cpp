#include "framereader.h"

FrameReader::FrameReader(QObject *parent) : QObject(parent)
{
    m_stale.setSingleShot(true);
    m_stale.setInterval(staleMs);
    connect(&m_stale, &QTimer::timeout, this, &FrameReader::dropStale);
}

void FrameReader::feed(const QByteArray &bytes)
{
    ++m_feeds;
    m_buffer.append(bytes);
    parse();
}

void FrameReader::parse()
{
    for (;;) {
        if (m_buffer.isEmpty())
            break;
        if (quint8(m_buffer.at(0)) != 0x33) {
            m_buffer.remove(0, 1);
            continue;
        }
        if (m_buffer.size() < 2)
            break;
        if (quint8(m_buffer.at(1)) != 0x33) {
            m_buffer.remove(0, 1);
            continue;
        }
        if (m_buffer.size() < 4)
            break;
        const int length = quint8(m_buffer.at(2)) << 8 | quint8(m_buffer.at(3));
        if (length < 1 || length > maxFrameLength) {
            m_buffer.remove(0, 1);
            continue;
        }
        if (m_buffer.size() < length + 6)
            break;
        const QByteArray frame = m_buffer.left(length + 6);
        m_buffer.remove(0, length + 6);
        emit frameReceived(frame);
    }
    if (m_buffer.isEmpty())
        m_stale.stop();
    else
        m_stale.start();
}

void FrameReader::clear()
{
    m_buffer.clear();
    m_stale.stop();
}

void FrameReader::dropStale()
{
    // On a busy machine this timer can come before the read of the rest of the frame, which
    // is already waiting on the line: that rest is taken first. Only a frame still incomplete
    // with nothing more waiting is stale.
    const quint64 feeds = m_feeds;
    emit pendingWanted();
    if (m_feeds != feeds || m_buffer.isEmpty())
        return;   // feed() has parsed and set the timer again
    m_buffer.remove(0, 1);
    parse();
}
