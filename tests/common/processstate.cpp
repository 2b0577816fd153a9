#include "tests/common/processstate.h"

#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>

#include <malloc.h>
#include <unistd.h>

namespace processstate {

QStringList openFdTargets()
{
    QList<int> fds;
    const QDir dir(QStringLiteral("/proc/self/fd"));
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        fds << name.toInt();
    std::sort(fds.begin(), fds.end());
    QStringList out;
    for (int fd : fds) {
        char target[4096];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n < 0)
            continue;   // the descriptor of the listing itself, closed by now
        out << QStringLiteral("%1 -> %2").arg(fd).arg(QFile::decodeName(QByteArray(target, int(n))));
    }
    return out;
}

QStringList threadNames()
{
    QStringList out;
    const QDir dir(QStringLiteral("/proc/self/task"));
    for (const QString &tid : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(dir.filePath(tid) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))   // a thread that ended meanwhile has none
            out << QString::fromUtf8(comm.readAll().trimmed());
    }
    out.sort();
    return out;
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 heapInUseKiB()
{
#ifdef __SANITIZE_ADDRESS__
    return -1;
#else
    const struct mallinfo2 info = mallinfo2();   // summed over all arenas
    return qint64((info.uordblks + info.hblkhd) / 1024);
#endif
}

Held held(bool *ok)
{
    *ok = endPooledThreads();
    Held h;
    h.fds = openFdTargets();
    h.threads = threadNames();
    h.rssKiB = residentKiB();
    h.heapKiB = heapInUseKiB();
    return h;
}

namespace {
// The log keeps every run's lines and Qt keeps caches up to their limits, so memory may grow
// a little; a run's image text or buffers kept 49 times over is far beyond these. Resident
// size also follows how much freed memory the allocator keeps, so it gets more room.
const qint64 heapSlackKiB = 2048;
const qint64 rssSlackKiB = 4096;
}   // namespace

void compareHeld(const Held &afterFirst, const Held &afterLast, int runs)
{
    qInfo("after run 1: %lld fds, %lld threads, VmRSS %lld KiB, heap %lld KiB; after run %d: "
          "%lld fds, %lld threads, VmRSS %lld KiB, heap %lld KiB",
          qlonglong(afterFirst.fds.size()), qlonglong(afterFirst.threads.size()), afterFirst.rssKiB,
          afterFirst.heapKiB, runs, qlonglong(afterLast.fds.size()), qlonglong(afterLast.threads.size()),
          afterLast.rssKiB, afterLast.heapKiB);
    QCOMPARE(afterLast.threads, afterFirst.threads);
    if (afterLast.fds.size() != afterFirst.fds.size()) {
        qWarning().noquote() << "after run 1:\n  " + afterFirst.fds.join("\n  ")
                             << "\nafter the last run:\n  " + afterLast.fds.join("\n  ");
    }
    QCOMPARE(afterLast.fds.size(), afterFirst.fds.size());
    QVERIFY(afterFirst.rssKiB > 0);
#ifndef __SANITIZE_ADDRESS__
    QVERIFY(afterFirst.heapKiB > 0);
    QVERIFY2(afterLast.heapKiB - afterFirst.heapKiB <= heapSlackKiB,
             qPrintable(QString("the heap grew by %1 KiB").arg(afterLast.heapKiB - afterFirst.heapKiB)));
    QVERIFY2(afterLast.rssKiB - afterFirst.rssKiB <= rssSlackKiB,
             qPrintable(QString("VmRSS grew by %1 KiB").arg(afterLast.rssKiB - afterFirst.rssKiB)));
#endif
}

// QtGui's raster painter splits a large fill over tasks on the global thread pool. The pool
// starts a thread when no idle one is free, up to maxThreadCount, and ends it only after 30 s
// without a task; each holds the eventfd of its event dispatcher. How many are alive after a
// run depends on the sizes painted and on timing, not on what the run left behind. A pool
// whose tasks are all done joins every thread in waitForDone, so with it called before each
// count, a thread or descriptor that a run leaves is still seen. A joined QThread has closed
// its eventfd, but the system thread under it may linger a moment after wait() returns, so the
// thread list is read again until no pooled thread is in it.
bool endPooledThreads(int ms)
{
    QDeadlineTimer deadline(ms);
    if (!QThreadPool::globalInstance()->waitForDone(ms))
        return false;
    while (threadNames().contains(QStringLiteral("Thread (pooled)"))) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

}   // namespace processstate
