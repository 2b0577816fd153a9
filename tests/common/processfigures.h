// What this test process holds, read from /proc/self: its open descriptors (with their
// targets), its threads and its resident memory. For soak tests that compare them between runs.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace procself {

// "fd -> target" for every open descriptor (the listing's own among them, as for any reader).
inline QStringList openFdTargets()
{
    QStringList out;
    const QDir dir(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : dir.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        out << fd + QStringLiteral(" -> ") + QFile::symLinkTarget(dir.filePath(fd));
    return out;
}

inline int openFds()
{
    return int(openFdTargets().size());
}

// The descriptors whose target contains `kind` ("eventfd", "/dev/pts/", ...).
inline int openFdsOf(const QString &kind)
{
    int n = 0;
    for (const QString &entry : openFdTargets())
        n += entry.contains(kind) ? 1 : 0;
    return n;
}

inline QStringList threadNames()
{
    QStringList out;
    const QDir dir(QStringLiteral("/proc/self/task"));
    for (const QString &tid : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(dir.filePath(tid + QStringLiteral("/comm")));
        out << tid + QStringLiteral(" ")
                   + (comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed())
                                                     : QString());
    }
    return out;
}

inline int threads()
{
    return int(threadNames().size());
}

// VmRSS in KiB, -1 when it cannot be read.
inline qint64 residentKiB()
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

}   // namespace procself
