// The line of the benches: a pty whose master side a thread plays as the device, answering
// every complete request frame at once; the device link's port on its slave, and a plain
// termios exchange on the same line to compare with.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/winserial.h"
#include "tests/platform/ptypair.h"

// Answers with what `reply` makes of each request frame (nothing for an empty array).
class PtyPeer
{
public:
    using Reply = std::function<QByteArray(const QByteArray &frame)>;

    PtyPeer(PtyPair &pty, Reply reply) : m_pty(pty), m_reply(std::move(reply)), m_thread([this] { run(); }) {}
    ~PtyPeer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run()
    {
        QByteArray pending;
        while (!m_stop) {
            pollfd p = {m_pty.master(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[2048];
            ssize_t n = ::read(m_pty.master(), buffer, sizeof buffer);
            if (n <= 0)
                continue;
            pending.append(buffer, n);
            while (pending.size() >= 4) {
                const int total = (uint8_t(pending[2]) << 8 | uint8_t(pending[3])) + 6;
                if (pending.size() < total)
                    break;
                const QByteArray answer = m_reply(pending.left(total));
                pending.remove(0, total);
                if (!answer.isEmpty())
                    m_pty.write(answer);
            }
        }
    }

    PtyPair &m_pty;
    Reply m_reply;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Writes the request and reads the reply's bytes, with nothing of the device link between.
inline bool plainExchange(int fd, const QByteArray &request, int replySize)
{
    if (::write(fd, request.constData(), size_t(request.size())) != request.size())
        return false;
    char buffer[2048];
    int got = 0;
    while (got < replySize) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            return false;
        ssize_t n = ::read(fd, buffer + got, size_t(replySize - got));
        if (n > 0)
            got += int(n);
    }
    return true;
}

// COM1 in `dir` (ZAV_COM_DIR) with the device link's time-outs, as findDevice leaves it.
inline HANDLE openLinkPort(const QString &dir)
{
    qputenv("ZAV_COM_DIR", dir.toLocal8Bit());
    HANDLE port = CreateFileA("\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    COMMTIMEOUTS t = {25, 25, 25, 25, 25};
    if (port != INVALID_HANDLE_VALUE && !SetCommTimeouts(port, &t)) {
        CloseHandle(port);
        return INVALID_HANDLE_VALUE;
    }
    return port;
}
