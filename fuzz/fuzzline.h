// The device's side of one fuzz input: a pseudo-terminal linked as COM1 in a folder of its
// own (ZAV_COM_DIR), so the bytes reach the code under test through the serial layer. Each
// input gets a fresh pair. Once the code has read all it was given, the device hangs up, so
// a read past the input fails at once instead of sitting out the port's time-outs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

class FuzzLine
{
public:
    FuzzLine();    // makes the folder and points ZAV_COM_DIR at it
    ~FuzzLine();   // ends the current pair and removes the folder

    bool plugIn();   // a new pair, linked as COM1
    void unplug();   // closes both ends and removes the link

    // Puts bytes on the line and returns once all of them can be read on COM1.
    bool preload(const uint8_t *data, size_t size);

    // Runs `device` on a thread of its own: it plays the device while the code under test runs.
    template <typename F>
    void startDevice(F &&device)
    {
        m_done = false;
        m_device = std::thread(std::forward<F>(device));
    }
    // Tells the device's thread that the code under test has returned, and joins it.
    void stopDevice();

    // On the device's thread: reads the `count` bytes the code under test wrote into `out`.
    bool readRequest(uint8_t *out, size_t count, int timeoutMs);
    // On the device's thread: writes bytes to the code under test.
    bool write(const uint8_t *data, size_t size);
    // On the device's thread: waits until the line has stayed empty for quietUs (or the code
    // under test returned), then hangs up. Bytes just written may still be on their way into
    // the terminal for a moment; preloaded ones are all there, so 0 will do after preload().
    void waitUntilReadThenHangUp(int quietUs);

    static constexpr size_t maxInput = 4000;   // fits the terminal's input buffer

private:
    int queued() const;

    std::string m_dir;
    std::string m_link;
    int m_master = -1;
    int m_slave = -1;
    std::thread m_device;
    std::atomic<bool> m_done{false};
};
