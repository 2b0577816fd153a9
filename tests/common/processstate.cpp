#include "tests/common/processstate.h"

#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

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
