// The controller update: find the controller, switch it into its USB bootloader, have
// dfu-programmer erase and flash the built-in image, reboot it and set it up again.
#include "ctlupdate/mainwindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

#include "ctlupdate/fixedwait.h"
#include "ctlupdate/product.h"
#include "devicelink/devicelink.h"
#include "ui_mainwindow.h"

namespace {

const qint64 directControllerId = qint64(0x02) << 32;   // identity bytes 02 00 00 00 00
const int bootloaderWaitMs = 5000;

const char *const terminatedNotPerformed = ">> Update not performed. Process terminated.";
const char *const terminated = ">> Update process terminated.";

// "ZID" or "Dovez" in place of %1.
QString productText(const char *text)
{
    return QString::fromLatin1(text).arg(QString::fromLatin1(product.word));
}

// One of the two retry boxes; true when the user chose "Done". The removed button is deleted
// here: the box keeps only a guarded pointer to the button that was clicked.
bool askRetry(QMessageBox &box, const QString &text, bool clearInformativeText)
{
    box.setWindowTitle(QString::fromLatin1(product.title));
    box.setText(text);
    if (clearInformativeText)
        box.setInformativeText(QString());
    box.setStandardButtons(QMessageBox::NoButton);
    QPushButton *done = box.addButton(QStringLiteral("Done"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    box.removeButton(done);
    const bool again = box.clickedButton() == done;
    delete done;
    return again;
}

bool confirm(QMessageBox &box, const QString &text)
{
    box.setWindowTitle(QStringLiteral("CONFIRMATION"));
    box.setText(text);
    box.setInformativeText(QStringLiteral("Are you sure?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.exec() != QMessageBox::No;
}

}   // namespace

bool MainWindow::updateControllerFirmware()
{
    QPlainTextEdit *log = ui->msgPTE;
    auto say = [log](const char *line) { log->appendPlainText(QString::fromLatin1(line)); };
    auto sayProduct = [log](const char *line) { log->appendPlainText(productText(line)); };
    const int newFirmwareVersion = product.newFirmwareVersion;
    // After a failed step: does the controller still answer on its COM port?
    auto sayRebootAnswer = [this, say](const char *answered = ">> Controller still functioning normally.") {
        const bool answers = rebootController();
        say(answers ? answered : "Fatal Error: Controller not found in system.");
        return answers;
    };

    // One box for the whole run; leaving the function takes a box still on screen with it.
    QMessageBox box;
    QString program;
    QString device;
    QStringList arguments;
    QString output;
    QString imageFileName;
    HANDLE port = INVALID_HANDLE_VALUE;
    Packet status{};
    Packet request{};
    qint64 controllerId = 0;
    bool direct = false;

    // Stage A and the discovery; "Done" in the discovery retry box starts over here.
    for (;;) {
        program = QStringLiteral("dfu-programmer.exe");
        device = QStringLiteral("atxmega64a3u");
        if (!QFile::exists(program)) {
            say("Error: dfu-programmer.exe needed for update");
            say(terminatedNotPerformed);
            return false;
        }
        bool rebooted = false;
        if (modeQuery(arguments, output)) {
            say(product.bootloaderAtStart);
            if (rebootController()) {
                say(">> Controller rebooted.");
                rebooted = true;
            } else {
                say("Warning: Controller could not be rebooted. Directly updating");
                if (!confirm(box, productText("This will change your ZAV %1 Controller Firmware "
                                              "from an unknown version to v%2.\nDo not "
                                              "disconnect during process.")
                                      .arg(newFirmwareVersion))) {
                    say(terminatedNotPerformed);
                    return false;
                }
                QCoreApplication::processEvents();
                controllerId = directControllerId;
                direct = true;
                break;
            }
        }
        if (findDevice(&port) == 0)
            break;
        say("Error: Could not find Controller (1).");
        sayProduct(rebooted ? "       Plug in %1 controller and/or install CDC USB driver."
                            : "       Plug in %1 controller and/or install CDC or DFU USB driver.");
        if (!askRetry(box, QString::fromLatin1(product.discoveryRetryText), false)) {
            say(terminatedNotPerformed);
            return false;
        }
    }

    // Stage B: status, confirmation, and the switch to the bootloader.
    if (!direct) {
        sayProduct(">> %1 Controller found.");
        QCoreApplication::processEvents();
        if (getControllerStatus(&port, &status) != 0) {
            say("Error: Could not get Controller status.");
            say("Update not performed.");
            say(terminated);
            closeDevice(&port);
            return false;
        }
        const int firmwareVersion = ControllerStatus::firmwareVersion(status);
        log->appendPlainText(
            productText(">> Read %1 Controller information: Firmware v%2").arg(firmwareVersion));
        QCoreApplication::processEvents();
        if (!confirm(box, productText("This will change your ZAV %1 Controller Firmware from "
                                      "v%2 to v%3.\nDo not disconnect during process.")
                              .arg(firmwareVersion)
                              .arg(newFirmwareVersion))) {
            say(terminatedNotPerformed);
            closeDevice(&port);
            return false;
        }
        QCoreApplication::processEvents();

        // enterProgrammingMode: a reply with a bad checksum still counts when it is an ACK.
        request.dataCode = 0x10;
        request.length = 1;
        request.payload[0] = 0xAE;
        bool switched = sendPacket(&request, &port) == 0 && receivePacket(&request, &port) != -1
                        && request.dataCode == ackDataCode;
        if (switched) {
            request.dataCode = 0x12;   // enterBootloader: no reply is awaited
            request.length = 0;
            switched = sendPacket(&request, &port) == 0;
        }
        if (!switched) {
            say("Error: Could not enter Controller programming mode.");
            say("Update not performed.");
            closeDevice(&port);
            sayRebootAnswer();
            say(terminated);
            return false;
        }
        closeDevice(&port);
        QCoreApplication::processEvents();
        fixedWait(bootloaderWaitMs);
        controllerId = ControllerStatus::controllerId(status);
    }

    // Stage C: wait until dfu-programmer reports the bootloader.
    while (!modeQuery(arguments, output)) {
        say("Error: Could not find Controller (1).");
        sayProduct("       Plug in %1 controller and/or install DFU USB driver.");
        if (!askRetry(box, productText("Plug in %1 controller and/or install DFU USB driver."), true)) {
            say(terminatedNotPerformed);
            return false;
        }
    }

    // Stage D: image file, erase, flash, reboot.
    box.setWindowTitle(QString::fromLatin1(product.title));
    box.setText(QStringLiteral("Updating Firmware..."));
    box.setInformativeText(QStringLiteral("Do not disconnect."));
    box.setStandardButtons(QMessageBox::NoButton);
    box.setVisible(true);

    imageFileName = QStringLiteral("tmp");
    QFile image(imageFileName);
    bool imageWritten = image.open(QIODevice::WriteOnly | QIODevice::Text);
    if (imageWritten) {
        QTextStream stream(&image);
        writeControllerImage(&stream, controllerId);
        imageWritten = stream.status() == QTextStream::Ok;
        image.close();
        // A shortened image (full disk, write error) is never erased onto the controller.
        imageWritten = imageWritten && image.error() == QFileDevice::NoError;
    }
    if (!imageWritten) {
        say("Error: Could not update Controller (0).");
        say("Update not performed.");
        sayRebootAnswer();
        say(terminated);
        return false;
    }

    arguments.clear();
    arguments << device << QStringLiteral("erase");
    if (!runTool(program, arguments, QProcess::MergedChannels)) {
        say("Error: dfu-programmer.exe not functioning normally.");
        say(terminatedNotPerformed);
        return false;   // "tmp" stays; the controller stays in its bootloader
    }
    QCoreApplication::processEvents();

    arguments.clear();
    arguments << device << QStringLiteral("flash") << imageFileName;
    int exitCode = -1;
    bool flashed = false;
    bool timedOut = false;
    if (!runTool(program, arguments, QProcess::MergedChannels, &exitCode)) {
        say("Error: Could not update Controller (2).");   // "tmp" stays, the tool runs on
        timedOut = true;
    } else {
        image.remove();
        if (exitCode != 0)
            say("Error: Could not update Controller (3).");
        else
            flashed = true;
    }
    if (!flashed) {
        const bool answers = timedOut ? sayRebootAnswer(product.flashTimeoutAnswer) : sayRebootAnswer();
        say(answers ? "Update may or may not be successful." : "Update unsuccessful.");
        say(terminated);
        return false;
    }
    QCoreApplication::processEvents();
    box.setVisible(false);
    if (!rebootController()) {
        say("Fatal Error: Could not reboot Controller.");
        say("Update unsuccessful.");
        say(terminated);
        return false;
    }
    log->appendPlainText(
        productText(">> %1 Controller firmware updated to v%2.").arg(newFirmwareVersion));
    QCoreApplication::processEvents();

    // Stage E: set the controller up again.
    if (findDevice(&port) != 0) {
        say("Error: Controller not found in system.");
        say(terminated);
        return false;
    }
    // On the direct path no status was read, so no radio channel is known: the channel is
    // left as the new firmware has it rather than set to a guess.
    if (!direct && setZigbeeChannel(&port, ControllerStatus::zigbeeChannel(status)) != 0) {
        say("Error: Could not set Controller zigbee channel.");
        say(terminated);
        closeDevice(&port);
        return false;
    }
    int time[6];
    timeBytes(deviceTicks(QDateTime::currentDateTime()), time);
    if (setDeviceTime(&port, time) != 0) {
        say(product.clockFailure);
        say(terminated);
        closeDevice(&port);
        return false;
    }
    if (eraseEvents(&port) != 0) {
        say("Error: Could not erase Controller events.");
        say(terminated);
        closeDevice(&port);
        return false;
    }
    for (int slot = 0; slot < ControllerStatus::pairingSlots; ++slot) {
        if (erasePairedSensor(&port, slot) != 0) {
            say("Error: Could not erase Controller paired sensors.");
            say(terminated);
            closeDevice(&port);
            return false;
        }
    }
    closeDevice(&port);
    say(">> Update process successful.");
    QCoreApplication::processEvents();
    return true;
}

int MainWindow::readFirmwareVersion()
{
    HANDLE port = INVALID_HANDLE_VALUE;
    if (findDevice(&port) != 0)
        return -1;
    Packet status{};
    if (getControllerStatus(&port, &status) != 0) {
        closeDevice(&port);
        return -4;
    }
    const int version = ControllerStatus::firmwareVersion(status);
    closeDevice(&port);
    ui->msgPTE->appendPlainText(QStringLiteral("Found UCDFWV: %1").arg(version));
    return version;
}
