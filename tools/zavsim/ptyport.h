// One COM port of the simulator: a pseudo-terminal whose slave is linked as DIR/COMn.
// The simulator keeps a slave descriptor of its own open, so the master never sees a
// hang-up while no client has the port; closing the port hangs up on the client, as a
// USB device does when it leaves the bus.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

class PtyPort : public QObject
{
    Q_OBJECT
public:
    PtyPort(const QString &comDir, int number, QObject *parent = nullptr);
    ~PtyPort() override;

    bool open(QString *error);   // creates the pty and the link
    void close();                // removes the link and hangs up
    bool isOpen() const { return m_master >= 0; }
    int number() const { return m_number; }
    QString linkPath() const;

    void write(const QByteArray &bytes);   // queued; never blocks
    bool writeNow(const QByteArray &bytes); // for noise: dropped when the line is full
    void readReady();                        // emits what is waiting on the line now

    static constexpr int maxQueued = 64 * 1024;

signals:
    void bytesReceived(const QByteArray &bytes);

private:
    void flush();

    QString m_comDir;
    int m_number;
    int m_master = -1;
    int m_slave = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_queue;
};
