// A fixed delay that lasts its full length and processes no events. It sleeps against a
// monotonic clock instead of spinning, so the user sees the same frozen window without a
// core burnt at 100 %.
#pragma once

#include <chrono>
#include <thread>

inline void fixedWait(int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_until(until);
}
