// The demo: a simulated controller and the stand-in dfu-programmer in a fresh working
// directory, and a controller updater's window on them (ctlupdate's, or kelvoupdate's when
// built with the second product's DEMO_* values). With --auto it presses Start itself, answers
// every confirmation with Yes, prints the log, saves a screenshot and exits 0 only when the
// update succeeded.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "ctlupdate/mainwindow.h"
#include "tests/common/simclient.h"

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
        std::printf("[box] %s: %s\n", qPrintable(box->windowTitle()),
                    qPrintable(box->text().replace('\n', ' ')));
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
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "zavdemo: cannot make a working directory\n");
        return 2;
    }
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

    auto *log = window.findChild<QPlainTextEdit *>("msgPTE");
    auto *start = window.findChild<QPushButton *>("startPB");
    QTimer::singleShot(100, answerBoxes);
    QTimer::singleShot(200, [&] {
        start->click();   // runs the whole update inside the button's slot
        app.quit();
    });
    app.exec();

    const QString text = log->toPlainText();
    const bool ok = text.endsWith(QLatin1String(">> Update process successful."));
    std::printf("%s\n", qPrintable(text));
    const QString shot = QDir(QString::fromLocal8Bit(qgetenv("ZAV_DEMO_OUT"))).absoluteFilePath(DEMO_PROGRAM "-demo.png");
    window.grab().save(shot);
    std::printf("Screenshot: %s\nFlashed image written: %s, controller mode: %s\n", qPrintable(shot),
                sim.flashWritten() ? "yes" : "no", qPrintable(sim.controllerMode()));
    std::printf("Demo %s\n", ok ? "succeeded" : "FAILED");
    return ok ? 0 : 1;
}
