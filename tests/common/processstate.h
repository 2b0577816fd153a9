// What this process holds, read from /proc/self: its open descriptors, its threads and its
// resident memory. Soak tests compare these after the first run and after the last.
#pragma once

#include <QStringList>

namespace processstate {

// "fd -> target" for each open descriptor, in the order of the descriptors.
QStringList openFdTargets();

// The name of each thread of the process, sorted (thread ids change when a thread is made
// again, names do not).
QStringList threadNames();

// VmRSS in KiB, or -1.
qint64 residentKiB();

// Bytes the allocator has handed out and not had back, in KiB: unlike VmRSS it does not
// count free memory the allocator keeps. -1 under AddressSanitizer, whose allocator it is not.
qint64 heapInUseKiB();

// What the process holds at one moment of a soak.
struct Held
{
    QStringList fds;
    QStringList threads;
    qint64 rssKiB = -1;
    qint64 heapKiB = -1;
};

// Ends Qt's pooled threads (see endPooledThreads), then reads what the process holds; `ok`
// says whether the pool's tasks finished.
Held held(bool *ok);

// The checks of a soak: the same descriptors and threads after the last run as after the
// first, and memory within the slack (resident size and heap are not compared under
// AddressSanitizer, whose quarantine keeps freed memory). Fails the current test.
void compareHeld(const Held &afterFirst, const Held &afterLast, int runs);

// Ends the idle threads of Qt's global thread pool; false when its tasks are not done within
// `ms`. Call it before each of the counts that are compared (see the source for why).
bool endPooledThreads(int ms = 10000);

}   // namespace processstate
