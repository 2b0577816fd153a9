/*
 * Emulates Windows serial handles on POSIX terminals. A HANDLE is a heap-allocated Port registered
 * in livePorts under a mutex; every call looks the handle up first, so a closed or foreign handle
 * is rejected. CreateFileA maps the name to a node, opens it non-blocking and puts it in raw mode
 * with VMIN and VTIME at 0. GetCommState and SetCommState translate between DCB and termios.
 * Time-outs are only stored in the Port, and ReadFile and WriteFile apply them in loops that mix
 * read() or write() with poll().
 */
#include "platform/winserial.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// exclusive records that TIOCEXCL must be cleared on close; zeroed time-outs mean no limits until
// SetCommTimeouts is called.
struct Port {
    int fd = -1;
    bool exclusive = false;
    COMMTIMEOUTS timeouts = {};
};

// Live handles. A closed or never-opened handle fails every call, as on Windows, rather
// than touching freed memory.
std::mutex liveMutex;
// Owns the registered Ports; CloseHandle removes each one and deletes it.
std::unordered_set<Port *> livePorts;

Port *portOf(HANDLE h)
{
    std::lock_guard<std::mutex> lock(liveMutex);
    // find compares pointer values only, so INVALID_HANDLE_VALUE or a deleted Port simply misses.
    auto it = livePorts.find(static_cast<Port *>(h));
    return it == livePorts.end() ? nullptr : *it;
}

// "\\.\COMn" -> the node that stands for COM port n.
bool nodeFor(const char *name, std::string *node)
{
    static const char prefix[] = "\\\\.\\COM";
    if (!name || std::strncmp(name, prefix, sizeof prefix - 1) != 0)
        return false;
    const char *digits = name + sizeof prefix - 1;
    // Requiring 1-9 first rules out a leading zero, sign or space, which strtol would accept.
    if (*digits < '1' || *digits > '9')
        return false;
    char *end = nullptr;
    errno = 0;
    long n = std::strtol(digits, &end, 10);
    // Rejects trailing characters and numbers out of range: "\\.\COM12" gives 12, "\\.\COM10000"
    // fails.
    if (*end != '\0' || errno || n < 1 || n > 9999)
        return false;
    // For example COM3 maps to $ZAV_COM_DIR/COM3 when the variable is set, otherwise to
    // /dev/ttyACM2.
    if (const char *dir = std::getenv("ZAV_COM_DIR"))
        *node = std::string(dir) + "/COM" + std::to_string(n);
    else
        *node = "/dev/ttyACM" + std::to_string(n - 1);
    return true;
}

struct Baud {
    DWORD rate;
    speed_t speed;
};

// Only these rates are supported: SetCommState rejects any other, and GetCommState reports 0 for a
// speed not listed.
const Baud bauds[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Milliseconds left until `deadline`, rounded up so that poll() never wakes early.
int msUntil(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    // Rounds up: 1500 µs left gives 2 ms, and 1 µs gives 1 ms.
    long long ms = (left + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : int(ms);
}

} // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, void *, DWORD creation, DWORD,
                   HANDLE)
{
    std::string node;
    // Only opening an existing node is accepted.
    if (!nodeFor(name, &node) || creation != OPEN_EXISTING)
        return INVALID_HANDLE_VALUE;

    int mode = O_RDWR;
    // Asking for both kinds of access, or neither, opens the node read-write.
    if ((access & (GENERIC_READ | GENERIC_WRITE)) == GENERIC_READ)
        mode = O_RDONLY;
    else if ((access & (GENERIC_READ | GENERIC_WRITE)) == GENERIC_WRITE)
        mode = O_WRONLY;
    // O_NONBLOCK keeps open from waiting and makes an empty read return at once; O_NOCTTY keeps
    // the port from becoming the process's controlling terminal.
    int fd = ::open(node.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;

    termios tio;
    // Turns away nodes that are not terminals, such as a plain file in ZAV_COM_DIR.
    if (!isatty(fd) || tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }

    // Exclusive use: TIOCEXCL turns away other opens, flock also those of root.
    bool exclusive = shareMode == 0;
    // If TIOCEXCL fails after the flock succeeded, closing the descriptor releases the lock.
    if (exclusive && (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0)) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }

    cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines; CREAD enables the receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    // Reads return at once with whatever is queued; ReadFile does all the waiting with poll().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        // Clears the exclusive flag, which outlives the descriptor, before giving up.
        if (exclusive)
            ioctl(fd, TIOCNXCL);
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }

    Port *port = new Port;
    port->fd = fd;
    port->exclusive = exclusive;
    // The lock covers only the insertion, so the Port is fully set up before any lookup can find
    // it.
    std::lock_guard<std::mutex> lock(liveMutex);
    livePorts.insert(port);
    return port;
}

BOOL CloseHandle(HANDLE h)
{
    Port *port;
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        auto it = livePorts.find(static_cast<Port *>(h));
        if (it == livePorts.end())
            return FALSE;
        port = *it;
        livePorts.erase(it);
    }
    // The exclusive flag stays on the terminal after close; clear it for the next opener.
    if (port->exclusive)
        ioctl(port->fd, TIOCNXCL);
    // The handle was unregistered under the lock before this close, so later calls on it fail.
    int rc = ::close(port->fd);
    delete port;
    return rc == 0 ? TRUE : FALSE;
}

BOOL GetCommState(HANDLE h, DCB *dcb)
{
    Port *port = portOf(h);
    termios tio;
    if (!port || !dcb || tcgetattr(port->fd, &tio) != 0)
        return FALSE;
    // Reports the output speed.
    speed_t speed = cfgetospeed(&tio);
    dcb->DCBlength = sizeof(DCB);
    dcb->BaudRate = 0;
    for (const Baud &b : bauds)
        if (b.speed == speed)
            dcb->BaudRate = b.rate;
    switch (tio.c_cflag & CSIZE) {
    case CS5: dcb->ByteSize = 5; break;
    case CS6: dcb->ByteSize = 6; break;
    case CS7: dcb->ByteSize = 7; break;
    // Also covers CS8.
    default: dcb->ByteSize = 8; break;
    }
    if (!(tio.c_cflag & PARENB))
        dcb->Parity = NOPARITY;
    else
        dcb->Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    dcb->StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    return TRUE;
}

BOOL SetCommState(HANDLE h, DCB *dcb)
{
    Port *port = portOf(h);
    termios tio;
    if (!port || !dcb || tcgetattr(port->fd, &tio) != 0)
        return FALSE;

    const Baud *baud = nullptr;
    for (const Baud &b : bauds)
        if (b.rate == dcb->BaudRate)
            baud = &b;
    tcflag_t size;
    switch (dcb->ByteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return FALSE;
    }
    // Accepts only parity 0 to 2 and one or two stop bits.
    if (!baud || dcb->Parity > EVENPARITY || (dcb->StopBits != ONESTOPBIT && dcb->StopBits != TWOSTOPBITS))
        return FALSE;

    cfsetispeed(&tio, baud->speed);
    cfsetospeed(&tio, baud->speed);
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | size;
    // Clears the old parity and stop bits so that earlier settings do not linger.
    tio.c_cflag &= ~(PARENB | PARODD | CSTOPB);
    if (dcb->Parity != NOPARITY)
        tio.c_cflag |= PARENB;
    if (dcb->Parity == ODDPARITY)
        tio.c_cflag |= PARODD;
    if (dcb->StopBits == TWOSTOPBITS)
        tio.c_cflag |= CSTOPB;
    return tcsetattr(port->fd, TCSANOW, &tio) == 0 ? TRUE : FALSE;
}

BOOL GetCommTimeouts(HANDLE h, COMMTIMEOUTS *t)
{
    Port *port = portOf(h);
    if (!port || !t)
        return FALSE;
    *t = port->timeouts;
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE h, COMMTIMEOUTS *t)
{
    Port *port = portOf(h);
    if (!port || !t)
        return FALSE;
    // Only stored; ReadFile and WriteFile copy the time-outs when each call begins, so a change
    // made during a call does not affect that call.
    port->timeouts = *t;
    return TRUE;
}

BOOL PurgeComm(HANDLE h, DWORD flags)
{
    Port *port = portOf(h);
    if (!port)
        return FALSE;
    bool in = flags & (PURGE_RXABORT | PURGE_RXCLEAR);
    bool out = flags & (PURGE_TXABORT | PURGE_TXCLEAR);
    if (!in && !out)
        return TRUE;
    // Flushes both queues when both kinds of flag are given.
    int queue = in && out ? TCIOFLUSH : in ? TCIFLUSH : TCOFLUSH;
    return tcflush(port->fd, queue) == 0 ? TRUE : FALSE;
}

BOOL ClearCommError(HANDLE h, DWORD *errors, void *)
{
    if (!portOf(h))
        return FALSE;
    // No line errors are tracked, so the count is always 0.
    if (errors)
        *errors = 0;
    return TRUE;
}

BOOL ReadFile(HANDLE h, void *buffer, DWORD toRead, DWORD *read, void *)
{
    if (read)
        *read = 0;
    Port *port = portOf(h);
    if (!port || (!buffer && toRead))
        return FALSE;

    const COMMTIMEOUTS t = port->timeouts;
    const Clock::time_point start = Clock::now();
    // Computed in 64 bits so that M*n + C cannot overflow; M=25, n=4, C=25 gives 125 ms.
    const unsigned long long totalMs =
        (unsigned long long)t.ReadTotalTimeoutMultiplier * toRead + t.ReadTotalTimeoutConstant;
    const Clock::time_point totalDeadline = start + std::chrono::milliseconds(totalMs);
    Clock::time_point lastByte;

    unsigned char *out = static_cast<unsigned char *>(buffer);
    DWORD got = 0;
    BOOL ok = TRUE;
    bool readable = false;   // poll() said there is something to read
    while (got < toRead) {
        // The deadlines are taken before the read, so a byte that came in time counts even
        // when this thread was held up past the deadline before it could read.
        int wait = -1;
        // When the total is 0 there is no overall limit, and wait stays -1 unless an interval
        // applies.
        if (totalMs)
            wait = msUntil(totalDeadline);
        if (t.ReadIntervalTimeout && got) {
            // The interval runs from the last byte: with I=25 and a byte at 10 ms, the read gives
            // up at 35 ms.
            int interval = msUntil(lastByte + std::chrono::milliseconds(t.ReadIntervalTimeout));
            wait = wait < 0 ? interval : std::min(wait, interval);
        }

        // Take what is there before waiting: most reads find their bytes already queued.
        // With VMIN 0 an empty line also reads 0 bytes; only after poll() reported input
        // does a read of 0 mean a hang-up.
        ssize_t n = ::read(port->fd, out + got, toRead - got);
        if (n > 0) {
            got += DWORD(n);
            lastByte = Clock::now();
            // New data clears the hang-up hint, so a later empty read just polls again.
            readable = false;
            continue;
        }
        if ((n == 0 && readable) || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            ok = FALSE;   // hang-up or the device went away
            break;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A deadline that has passed ends the read with TRUE and the bytes so far; a read of 0
        // bytes never enters the loop.
        if (wait == 0)
            break;

        pollfd p = {port->fd, POLLIN, 0};
        int r = ::poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) {
            ok = FALSE;
            break;
        }
        // A hang-up or error reported without input fails now; with POLLIN set, the next read
        // drains the bytes first.
        if (r > 0 && !(p.revents & POLLIN) && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            ok = FALSE;
            break;
        }
        // A poll that timed out leaves readable false, so the next pass reads once more and then
        // finds wait at 0.
        readable = r > 0;
    }
    if (read)
        *read = got;
    return ok;
}

BOOL WriteFile(HANDLE h, const void *buffer, DWORD toWrite, DWORD *written, void *)
{
    if (written)
        *written = 0;
    Port *port = portOf(h);
    if (!port || (!buffer && toWrite))
        return FALSE;

    const COMMTIMEOUTS t = port->timeouts;
    const unsigned long long totalMs =
        (unsigned long long)t.WriteTotalTimeoutMultiplier * toWrite + t.WriteTotalTimeoutConstant;
    // With a total of 0 this deadline is never used, because wait becomes -1.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);

    const unsigned char *in = static_cast<const unsigned char *>(buffer);
    DWORD done = 0;
    BOOL ok = TRUE;
    while (done < toWrite) {
        ssize_t n = ::write(port->fd, in + done, toWrite - done);
        if (n > 0) {
            done += DWORD(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes is treated as a failure.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            ok = FALSE;
            break;
        }
        int wait = totalMs ? msUntil(deadline) : -1;
        if (wait == 0) {
            ok = FALSE;   // the line did not take the bytes in time
            break;
        }
        pollfd p = {port->fd, POLLOUT, 0};
        int r = ::poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) {
            ok = FALSE;
            break;
        }
        if (r > 0 && !(p.revents & POLLOUT) && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            ok = FALSE;
            break;
        }
    }
    // On failure the count still reports the bytes the line took.
    if (written)
        *written = done;
    return ok;
}
