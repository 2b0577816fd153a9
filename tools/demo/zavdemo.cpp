// The demo: a simulated controller and the stand-in dfu-programmer in a fresh working
// directory, and a controller updater's window on them (ctlupdate's, or kelvoupdate's when
// built with the second product's DEMO_* values). With --auto it presses Start itself, answers
// every confirmation with Yes, prints the log, saves a screenshot and exits 0 only when the
// update succeeded.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "ctlupdate/mainwindow.h"
#include "tests/common/simclient.h"
#include "tools/demo/demorun.h"

#ifndef DEMO_PROGRAM
#define DEMO_PROGRAM "ctlupdate"
#define DEMO_DEVICE_ID "REZUDU"
#define DEMO_PORT 3
#endif

namespace {

// Answers each box that the run shows: Yes to a confirmation, Cancel to a retry box, so an
// unexpected road ends instead of waiting for a user.
void answerBoxes()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box) {
        demo::printBox(box);
        QAbstractButton *answer = box->button(QMessageBox::Yes);
        if (!answer)
            answer = box->button(QMessageBox::Cancel);
        if (answer)
            answer->click();
    }
    QTimer::singleShot(100, answerBoxes);
}

}

int main(int argc, char **argv)
{
    const bool automatic = argc > 1 && QByteArray(argv[1]) == "--auto";
    QApplication app(argc, argv);

    QTemporaryDir work;
    if (!demo::enterWorkDir(work, "zavdemo"))
        return 2;
    Simulator sim(work.path());
    ControllerConfig controller;
    controller.deviceId = QStringLiteral(DEMO_DEVICE_ID);
    controller.controllerId = QByteArray::fromHex("00A1B2C3D4");
    controller.firmwareVersion = 88;
    controller.zigbeeChannel = 20;
    if (!sim.start() || !sim.addDevice(1, "silent") || !sim.addController(DEMO_PORT, controller)
        || !Simulator::installDfuStandin(work.path())) {
        std::fprintf(stderr, "zavdemo: the simulator did not start\n");
        return 2;
    }
    std::printf("Working directory: %s\nSimulated %s controller on COM%d (%s)\n",
                qPrintable(work.path()), DEMO_DEVICE_ID, DEMO_PORT, qPrintable(sim.comDir()));
    std::fflush(stdout);

    MainWindow window;
    window.show();
    if (!automatic)
        return app.exec();

    demo::pressStart(window, answerBoxes);
    const demo::Outcome outcome = demo::printLogAndShoot(window, DEMO_PROGRAM);
    std::printf("Screenshot: %s\nFlashed image written: %s, controller mode: %s\n",
                qPrintable(outcome.shot), sim.flashWritten() ? "yes" : "no",
                qPrintable(sim.controllerMode()));
    return demo::finish(outcome.ok);
}
