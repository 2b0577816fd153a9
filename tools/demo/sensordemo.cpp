// The sensor updater's demo: a simulated controller that reaches a sensor, in a fresh working
// directory, and sensorupdate's window on it. With --auto it presses Start itself, answers the
// confirmation with Yes, prints the log, saves a screenshot and exits 0 only when the update
// succeeded. Its own program beside zavdemo: the two programs' MainWindow classes cannot
// link into one binary.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "sensorupdate/mainwindow.h"
#include "tests/common/simclient.h"
#include "tools/demo/demorun.h"

namespace {

// Yes to the confirmation; the progress box is modeless and needs no answer.
void answerBoxes()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box && !box->buttons().isEmpty()) {
        demo::printBox(box);
        if (QAbstractButton *yes = box->button(QMessageBox::Yes))
            yes->click();
    }
    QTimer::singleShot(100, answerBoxes);
}

}   // namespace

int main(int argc, char **argv)
{
    const bool automatic = argc > 1 && QByteArray(argv[1]) == "--auto";
    QApplication app(argc, argv);

    QTemporaryDir work;
    if (!demo::enterWorkDir(work, "sensordemo"))
        return 2;
    Simulator sim(work.path());
    ControllerConfig controller;
    controller.controllerId = QByteArray::fromHex("00A1B2C3D4");
    const QByteArray sensorId = QByteArray::fromHex("0012345678");
    if (!sim.start() || !sim.addDevice(1, "silent") || !sim.addController(3, controller)
        || !sim.setSensor(3, sensorId, 77)) {
        std::fprintf(stderr, "sensordemo: the simulator did not start\n");
        return 2;
    }
    std::printf("Working directory: %s\nSimulated controller on COM3 (%s), sensor %s v77\n",
                qPrintable(work.path()), qPrintable(sim.comDir()), sensorId.toHex().constData());
    std::fflush(stdout);

    MainWindow window;
    window.show();
    if (!automatic)
        return app.exec();

    // The update and the controller's set-up, inside the button's slot.
    const qint64 runMs = demo::pressStart(window, answerBoxes);
    const demo::Outcome outcome = demo::printLogAndShoot(window, "sensorupdate");
    const QByteArray flash = sim.sensorFlash(3);
    std::printf("Screenshot: %s\nRun with set-up: %lld ms; sensor identity in flash at 0xEFE1: %s\n",
                qPrintable(outcome.shot), runMs, flash.mid(0xEFE1, 5).toHex().constData());
    return demo::finish(outcome.ok);
}
