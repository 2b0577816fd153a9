/*
 * Gives a fuzz target a pseudo-terminal pair whose slave end is reached through a link named COM1
 * in a private temporary folder, which ZAV_COM_DIR points the serial layer at. The device's thread
 * works the non-blocking master end: it writes replies, reads requests and finally closes it,
 * while queued() asks the slave end how much input the code under test has not yet read. Each
 * input runs plugIn, then optionally preload, startDevice, the code under test and stopDevice; the
 * old pair is closed by the next plugIn or by the destructor.
 */
#include "fuzzline.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
// Bounds how long preload waits for its bytes and how long the device waits before hanging up.
const auto giveUpAfter = std::chrono::seconds(2);
}   // namespace

FuzzLine::FuzzLine()
{
    // mkdtemp fills in the Xs in place; when it fails, m_dir stays empty.
    char folder[] = "/tmp/zavfuzz.XXXXXX";
    if (mkdtemp(folder))
        m_dir = folder;
    m_link = m_dir + "/COM1";
    // Overwrites any earlier value, so every COMn name the serial layer opens resolves inside this
    // folder.
    setenv("ZAV_COM_DIR", m_dir.c_str(), 1);
}

FuzzLine::~FuzzLine()
{
    stopDevice();
    unplug();
    rmdir(m_dir.c_str());
}

bool FuzzLine::plugIn()
{
    // Clears the previous pair first; symlink fails when the link already exists.
    unplug();
    termios raw;
    // Raw mode passes every byte unchanged, with no echo or line editing.
    cfmakeraw(&raw);
    char name[128];
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
        return false;
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    // readRequest and write rely on EAGAIN from this end to know when to poll instead of blocking.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    // False when the link cannot be made, even though the pair itself was opened.
    return symlink(name, m_link.c_str()) == 0;
}

void FuzzLine::unplug()
{
    if (m_master >= 0)
        close(m_master);
    if (m_slave >= 0)
        close(m_slave);
    m_master = m_slave = -1;
    // Unlinks whether or not a link exists; the result is ignored.
    unlink(m_link.c_str());
}

int FuzzLine::queued() const
{
    int n = 0;
    // Yields -1 when the ioctl fails; preload then keeps waiting until its deadline.
    return ioctl(m_slave, FIONREAD, &n) == 0 ? n : -1;
}

bool FuzzLine::write(const uint8_t *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(m_master, data + done, size - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write or any other error ends the write; EAGAIN waits up to 1 s for room on
        // the line.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        pollfd p = {m_master, POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0)
            return false;
    }
    return true;
}

bool FuzzLine::preload(const uint8_t *data, size_t size)
{
    if (!write(data, size))
        return false;
    const auto deadline = Clock::now() + giveUpAfter;
    // Bytes written to the master can take a moment to show up in the slave's input queue, so this
    // spins until all of them are there.
    while (queued() < int(size)) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool FuzzLine::readRequest(uint8_t *out, size_t count, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = 0;
    // m_done ends the read early once the code under test has returned.
    while (got < count && !m_done) {
        ssize_t n = ::read(m_master, out + got, count - got);
        if (n > 0) {
            got += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (Clock::now() > deadline)
            return false;
        pollfd p = {m_master, POLLIN, 0};
        // A 1 ms poll keeps the deadline and m_done checked often.
        poll(&p, 1, 1);
    }
    return got == count;
}

void FuzzLine::waitUntilReadThenHangUp(int quietUs)
{
    const auto deadline = Clock::now() + giveUpAfter;
    // The default time point means the queue has not yet been seen empty.
    auto emptySince = Clock::time_point();
    while (!m_done && Clock::now() < deadline) {
        if (queued() > 0) {
            emptySince = Clock::time_point();
        } else if (quietUs <= 0) {
            break;
        } else if (emptySince == Clock::time_point()) {
            emptySince = Clock::now();
        } else if (Clock::now() - emptySince >= std::chrono::microseconds(quietUs)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // Closing the master makes further reads on the slave report a hang-up, so the serial layer's
    // ReadFile fails at once.
    close(m_master);
    m_master = -1;
}

void FuzzLine::stopDevice()
{
    // Set before joining so that the device thread's loops see it and exit.
    m_done = true;
    if (m_device.joinable())
        m_device.join();
}
