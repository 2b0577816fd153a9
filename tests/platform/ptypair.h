// A pseudo-terminal pair for serial tests: the slave is linked as DIR/COMn and opened by the
// code under test; the test plays the device on the master side.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class PtyPair
{
public:
    PtyPair() = default;
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;
    ~PtyPair()
    {
        closeMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }

    // Creates the pair and links its slave as dir/COMn. The slave stays open here as well,
    // as a device's own side would, so closing the master is what hangs up.
    bool open(const QString &dir, int n)
    {
        termios raw;
        cfmakeraw(&raw);
        char name[128];
        if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
            return false;
        fcntl(m_master, F_SETFD, FD_CLOEXEC);
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        fcntl(m_slave, F_SETFD, FD_CLOEXEC);
        return QFile::link(QString::fromLocal8Bit(name), dir + QStringLiteral("/COM%1").arg(n));
    }

    int master() const { return m_master; }
    int slave() const { return m_slave; }

    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // Gives up when the other side takes nothing for 2 s, so a failed test never hangs here.
    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                return false;
            pollfd p = {m_master, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return false;
        }
        return true;
    }

    // What the code under test wrote, read until the line has been quiet for quietMs.
    QByteArray readAll(int quietMs = 50)
    {
        QByteArray out;
        for (;;) {
            pollfd p = {m_master, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN))
                return out;
            char buffer[4096];
            ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                return out;
            out.append(buffer, n);
        }
    }

    // Reads exactly `count` bytes, or fewer when nothing comes for timeoutMs.
    QByteArray readExactly(qsizetype count, int timeoutMs = 1000)
    {
        QByteArray out;
        while (out.size() < count) {
            pollfd p = {m_master, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
                break;
            char buffer[4096];
            size_t want = size_t(std::min<qsizetype>(count - out.size(), qsizetype(sizeof buffer)));
            ssize_t n = ::read(m_master, buffer, want);
            if (n <= 0)
                break;
            out.append(buffer, n);
        }
        return out;
    }

private:
    int m_master = -1;
    int m_slave = -1;
};
