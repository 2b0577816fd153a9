// The simulator's timestamps: milliseconds on the system's monotonic clock, the clock that
// QElapsedTimer and std::chrono::steady_clock read in the tests too.
#pragma once

#include <QtGlobal>

#include <chrono>

inline qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
