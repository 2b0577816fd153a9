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

// Ends the idle threads of Qt's global thread pool; false when its tasks are not done within
// `ms`. Call it before each of the counts that are compared (see the source for why).
bool endPooledThreads(int ms = 10000);

}   // namespace processstate
