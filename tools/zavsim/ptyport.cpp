/*
 * Serves one simulated COM port as a pseudo-terminal pair. open() makes the pair, sets the slave
 * raw at 115200 baud, links DIR/COMn to the slave's name and then watches the master with two
 * socket notifiers. Incoming bytes go out through bytesReceived. Outgoing bytes pass through a
 * bounded queue that flush() drains whenever the master is writable. isOpen() rests on the master
 * descriptor alone, and close() releases everything and empties the queue.
 */
#include "ptyport.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PtyPort::PtyPort(const QString &comDir, int number, QObject *parent)
    : QObject(parent), m_comDir(comDir), m_number(number)
{
}

PtyPort::~PtyPort()
{
    close();
}

QString PtyPort::linkPath() const
{
    return m_comDir + QStringLiteral("/COM") + QString::number(m_number);
}

bool PtyPort::open(QString *error)
{
    if (isOpen())
        return true;
    // A non-blocking master makes reads and writes in the event handlers return EAGAIN instead of
    // stalling the event loop.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        *error = QStringLiteral("posix_openpt: ") + QString::fromLocal8Bit(strerror(errno));
        if (master >= 0)
            ::close(master);
        return false;
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        *error = QStringLiteral("ptsname failed");
        ::close(master);
        return false;
    }
    // With O_NOCTTY the slave does not become the simulator's controlling terminal.
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        *error = QStringLiteral("cannot open ") + QString::fromLocal8Bit(name);
        ::close(master);
        return false;
    }
    // Raw from the start: a client that opens the port before it configures it must not
    // get its own bytes echoed back or line endings translated.
    termios tio;
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        tcsetattr(slave, TCSANOW, &tio);
    }
    // Replace the link in one step, so a client never finds a half-made one.
    const QByteArray link = QFile::encodeName(linkPath());
    const QByteArray tmp = link + ".new";
    ::unlink(tmp.constData());
    if (::symlink(name, tmp.constData()) != 0 || ::rename(tmp.constData(), link.constData()) != 0) {
        *error = QStringLiteral("cannot link ") + linkPath();
        ::unlink(tmp.constData());
        ::close(slave);
        ::close(master);
        return false;
    }
    m_master = master;
    m_slave = slave;
    // The notifiers are made only after every step has succeeded. The write notifier starts
    // disabled because the queue is empty, and flush() turns it on.
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyPort::readReady);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyPort::flush);
    return true;
}

void PtyPort::close()
{
    if (!isOpen())
        return;
    // The port may be closed from inside its own read handler.
    m_readNotifier->setEnabled(false);
    // deleteLater keeps the notifier alive until its activated handler has returned.
    m_readNotifier->deleteLater();
    m_readNotifier = nullptr;
    m_writeNotifier->setEnabled(false);
    m_writeNotifier->deleteLater();
    m_writeNotifier = nullptr;
    ::unlink(QFile::encodeName(linkPath()).constData());
    ::close(m_slave);
    ::close(m_master);
    m_slave = -1;
    m_master = -1;
    m_queue.clear();
}

void PtyPort::write(const QByteArray &bytes)
{
    if (!isOpen())
        return;
    m_queue.append(bytes);
    // When the queue exceeds maxQueued, the oldest bytes are dropped. At the 64 KiB cap, appending
    // 100 bytes removes the first 100.
    if (m_queue.size() > maxQueued)
        m_queue.remove(0, m_queue.size() - maxQueued);
    flush();
}

bool PtyPort::writeNow(const QByteArray &bytes)
{
    // Nothing is written while queued bytes wait, so these bytes never overtake them. A short
    // write returns false, but the bytes it did write stay on the line.
    if (!isOpen() || !m_queue.isEmpty())
        return false;
    const ssize_t n = ::write(m_master, bytes.constData(), size_t(bytes.size()));
    return n == bytes.size();
}

void PtyPort::flush()
{
    while (isOpen() && !m_queue.isEmpty()) {
        const ssize_t n = ::write(m_master, m_queue.constData(), size_t(m_queue.size()));
        if (n > 0) {
            // After a partial write, the rest stays at the front for the next pass.
            m_queue.remove(0, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;   // the line is full (EAGAIN) or gone: try again when writable
    }
    // The notifier is on only while bytes wait, because a master with room would fire it again and
    // again.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_queue.isEmpty());
}

void PtyPort::readReady()
{
    char buffer[4096];
    for (;;) {
        // Reading until EAGAIN empties everything the line holds in one activation.
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            emit bytesReceived(QByteArray(buffer, int(n)));
            if (!isOpen())
                return;   // a handler closed the port
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Only possible without our own slave descriptor; stop polling a dead line.
            if (m_readNotifier)
                m_readNotifier->setEnabled(false);
        }
        return;
    }
}
