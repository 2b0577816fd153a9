// Finds wire frames in a byte stream that may arrive one byte at a time, with garbage
// between frames. A frame left incomplete for too long loses its first byte, so a bogus
// length cannot swallow the requests behind it.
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

    static constexpr int maxFrameLength = 1025;   // dataCode + 1024 payload bytes
    static constexpr int staleMs = 200;

signals:
    void frameReceived(const QByteArray &frame);

private:
    void parse();
    void dropStale();

    QByteArray m_buffer;
    QTimer m_stale;
};
