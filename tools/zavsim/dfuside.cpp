#include "dfuside.h"

#include "controller.h"
#include "intelhex.h"
#include "monotonicms.h"

namespace {
QJsonObject result(int code, const QString &out = QString(), const QString &err = QString())
{
    return QJsonObject{{"ok", true}, {"stdout", out}, {"stderr", err}, {"code", code}};
}
} // namespace

QJsonObject DfuSide::run(const QStringList &args, const QByteArray &file, const QList<Controller *> &controllers)
{
    m_runs.append(args);
    m_runTimes.append(monotonicMs());
    const QString command = args.value(1);
    // nth counts this command's runs from 1: occurrence 2 matches only the second run of that
    // command, and 0 matches every run.
    const int nth = ++m_runsOf[command];
    const Fault *fault = nullptr;
    for (const Fault &f : m_faults) {
        if (f.command == command && (f.occurrence == 0 || f.occurrence == nth)) {
            fault = &f;
            break;
        }
    }
    // A hang answers with exit code 1 plus the hang time and leaves the controller untouched.
    if (fault && fault->action == "hang") {
        QJsonObject o = result(1);
        o["hang"] = fault->ms;
        return o;
    }
    if (fault && fault->action == "output")
        return result(fault->code, fault->text);

    Controller *inBootloader = nullptr;
    for (Controller *c : controllers) {
        if (c->mode() == Controller::Mode::Bootloader) {
            inBootloader = c;
            break;
        }
    }
    QJsonObject o = work(args, file, inBootloader);
    // An exit fault replaces only the exit code, after the work has been done.
    if (fault && fault->action == "exit")
        o["code"] = fault->code;
    if (fault && fault->action == "unplug" && inBootloader)
        inBootloader->vanish();   // the run did its work, then the device was pulled out
    return o;
}

QJsonObject DfuSide::work(const QStringList &args, const QByteArray &file, Controller *controller)
{
    const QString command = args.value(1);
    // The command line must name this device and have exactly a known command's shape; get allows
    // one extra argument.
    const bool known = args.value(0) == QLatin1String(device)
        && ((command == "get" && args.size() <= 3)
            || ((command == "erase" || command == "reset") && args.size() == 2)
            || (command == "flash" && args.size() == 3));
    if (!known)
        return result(2, QString(), QStringLiteral("dfu-programmer: unsupported command line: ") + args.join(' ') + '\n');
    // Checked after the command line, so a malformed command line reports code 2 even when no
    // device is present.
    if (!controller)
        return result(1, QString(), QStringLiteral("dfu-programmer: no device present.\n"));

    if (command == "get")
        return result(0, QStringLiteral("Bootloader Version: 0x10 (16)\n"));
    if (command == "erase") {
        controller->eraseFlash();
        return result(0);
    }
    if (command == "reset") {
        controller->reset();
        return result(0);
    }
    // flash
    if (file.isNull())
        return result(2, QString(), QStringLiteral("dfu-programmer: cannot read ") + args.at(2) + '\n');
    // The image starts as 64 KiB of 0xFF, so bytes the hex file leaves out read as erased. It
    // replaces the controller's flash only if parsing succeeds.
    QByteArray image(Controller::flashSize, char(0xFF));
    QString error;
    if (!parseIntelHex(file, &image, &error))
        return result(2, QString(), QStringLiteral("dfu-programmer: invalid Intel HEX file ") + args.at(2)
                                        + QStringLiteral(": ") + error + '\n');
    controller->flash = image;
    controller->flashWritten = true;
    return result(0);
}
