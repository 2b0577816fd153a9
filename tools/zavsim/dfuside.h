// The bootloader side: what the stand-in dfu-programmer prints and returns for a command
// line, given the controllers and the faults a test set up.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Controller;

class DfuSide
{
public:
    struct Fault {
        QString command;   // get, erase, flash, reset
        QString action;    // hang, exit, output, unplug (the work, then the device is pulled out)
        int occurrence = 0;
        int code = 1;
        QString text;
        int ms = 40000;
    };

    // One run: args as given, file = content of the flash run's file (null when unreadable).
    // The answer holds "stdout", "stderr", "code" and, for a hang, "hang" (ms).
    QJsonObject run(const QStringList &args, const QByteArray &file, const QList<Controller *> &controllers);

    void addFault(const Fault &fault) { m_faults.append(fault); }
    QList<QStringList> runs() const { return m_runs; }
    QList<qint64> runTimes() const { return m_runTimes; }   // monotonic ms, when each run asked

    static constexpr const char *device = "atxmega64a3u";

private:
    QJsonObject work(const QStringList &args, const QByteArray &file, Controller *controller);

    QList<QStringList> m_runs;
    QList<qint64> m_runTimes;
    QList<Fault> m_faults;
    QMap<QString, int> m_runsOf;
};
