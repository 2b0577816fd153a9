// The dfu-programmer runs: mode query, the run pattern of erase and flash, and the reset that
// brings the controller back to its firmware.
#include "ctlupdate/mainwindow.h"

#include "ctlupdate/fixedwait.h"
#include "devicelink/devicelink.h"
#include "platform/processstart.h"

namespace {
const int runLimitMs = 30000;
const int rebootWaitMs = 2000;
}

QProcess *MainWindow::startTool(const QString &program, const QStringList &arguments,
                                QProcess::ProcessChannelMode channelMode)
{
    QProcess *process = new QProcess(this);
    if (channelMode != QProcess::SeparateChannels)
        process->setProcessChannelMode(channelMode);
    process->start(resolveProgram(program), arguments, QIODevice::ReadWrite);
    return process;
}

bool MainWindow::runTool(const QString &program, const QStringList &arguments,
                         QProcess::ProcessChannelMode channelMode, int *exitCode)
{
    QProcess *process = startTool(program, arguments, channelMode);
    if (!process->waitForFinished(runLimitMs))
        return false;   // the tool runs on; the window owns its process object
    if (exitCode)
        *exitCode = process->exitCode();
    delete process;
    return true;
}

bool MainWindow::modeQuery(QStringList &arguments, QString &output)
{
    arguments.clear();
    arguments << QStringLiteral("atxmega64a3u") << QStringLiteral("get") << QString();
    QProcess *process = startTool(QStringLiteral("dfu-programmer.exe"), arguments,
                                  QProcess::MergedChannels);
    if (process->waitForFinished(runLimitMs)) {
        QByteArray bytes = process->readAll();
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        output = QString::fromLatin1(bytes);
    } else {
        output.clear();
    }
    delete process;   // also ends a query that is still running
    return output.indexOf(QStringLiteral("ootloader"), 0, Qt::CaseSensitive) >= 0;
}

bool MainWindow::rebootController()
{
    const QStringList arguments{QStringLiteral("atxmega64a3u"), QStringLiteral("reset")};
    if (!runTool(QStringLiteral("dfu-programmer"), arguments, QProcess::SeparateChannels))
        return false;

    // The exit code does not count: only whether the controller answers again.
    fixedWait(rebootWaitMs);
    HANDLE port = INVALID_HANDLE_VALUE;
    if (findDevice(&port) != 0)
        return false;
    cmd20_23(&port);
    closeDevice(&port);
    return true;
}
