// Finds wire frames in a byte stream that may arrive one byte at a time, with garbage
// between frames. A frame left incomplete for too long loses its first byte, so a bogus
// length cannot swallow the requests behind it. "Too long" is far beyond the gap between the
// header and the payload of one request, which a busy machine can stretch to a good part of
// a second.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

class FrameReader : public QObject
{
    Q_OBJECT
public:
    explicit FrameReader(QObject *parent = nullptr);
    void feed(const QByteArray &bytes);
    void clear();

    static constexpr int maxFrameLength = 1025;   // dataCode + 1024 payload bytes
    static constexpr int staleMs = 1500;

signals:
    void frameReceived(const QByteArray &frame);
    // Asks for the bytes already waiting on the line (fed back through feed()) before an
    // incomplete frame is judged stale.
    void pendingWanted();

private:
    void parse();
    void dropStale();

    QByteArray m_buffer;
    QTimer m_stale;
    quint64 m_feeds = 0;
};
