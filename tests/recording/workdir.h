// Fixtures of the recording tests: a working directory of the test's own (the library writes
// its files there), a disk that fills up after a given number of bytes, and the zone set
// before Qt first reads it.
#pragma once

#include <QDir>
#include <QLocale>
#include <QTest>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

class WorkDir
{
public:
    WorkDir() : m_previous(QDir::currentPath())
    {
        m_ok = m_dir.isValid() && QDir::setCurrent(m_dir.path());
    }
    ~WorkDir() { QDir::setCurrent(m_previous); }
    bool ok() const { return m_ok; }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList files() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    }

private:
    QTemporaryDir m_dir;
    QString m_previous;
    bool m_ok = false;
};

// Regular files of this process cannot grow past `bytes` while it lives: writes beyond fail
// (EFBIG), as on a full disk. Unlike a link to /dev/full this also reaches files written
// beside their target and renamed (QSaveFile); such a writer must never be pointed at
// /dev/full, as root it would rename its file over the device.
class DiskLimit
{
public:
    explicit DiskLimit(rlim_t bytes)
    {
        signal(SIGXFSZ, SIG_IGN);
        m_ok = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_ok = m_ok && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~DiskLimit()
    {
        if (m_ok)
            setrlimit(RLIMIT_FSIZE, &m_saved);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

// CTest runs these tests once in UTC and once in a zone with summer time; run by hand they
// take UTC. Before the QApplication, so that Qt reads the zone given here.
inline void zoneFromEnvironment()
{
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "UTC");
    tzset();
}

inline bool inBerlin()
{
    return qgetenv("TZ") == "Europe/Berlin";
}

// The global rows of the name and time tests: the C locale and a German one (decimal comma).
inline void addLocaleRows()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
}

inline void useLocaleRow()
{
    QFETCH_GLOBAL(QLocale, locale);
    QLocale::setDefault(locale);
}
