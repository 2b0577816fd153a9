// A small tmpfs of a test's own at a folder, unmounted again at the end: a file system that
// fills up part of the way through a file, or that is read-only (the tests run as root, for
// whom permission bits do not stop a write).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

class TmpfsMount
{
public:
    explicit TmpfsMount(const QString &dir) : m_dir(dir) {}
    ~TmpfsMount()
    {
        if (m_mounted)
            umount2(m_dir.toLocal8Bit().constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    // An empty string, or why it failed (a test skips when mounting is refused).
    QString mount(const QByteArray &options)
    {
        if (!QDir().mkpath(m_dir))
            return QStringLiteral("mkdir failed");
        if (::mount("tmpfs", m_dir.toLocal8Bit().constData(), "tmpfs", 0, options.constData()) != 0)
            return QString::fromLocal8Bit(strerror(errno));
        m_mounted = true;
        return QString();
    }
    QString remountReadOnly()
    {
        if (::mount("tmpfs", m_dir.toLocal8Bit().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return QString::fromLocal8Bit(strerror(errno));
        return QString();
    }

private:
    QString m_dir;
    bool m_mounted = false;
};
