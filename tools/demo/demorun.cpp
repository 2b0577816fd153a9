/*
 * Helpers shared by the demo programs. pressStart queues the box answerer and a click on startPB,
 * then runs the event loop, which the click's own timer callback quits. The whole run therefore
 * happens inside that callback, and any modal boxes it shows run nested loops in which the
 * answerer's timers still fire. printLogAndShoot reads msgPTE, judges success by its last line and
 * saves a screenshot into the directory named by ZAV_DEMO_OUT.
 */
#include "demorun.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace demo {

bool enterWorkDir(const QTemporaryDir &work, const char *program)
{
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "%s: cannot make a working directory\n", program);
        return false;
    }
    return true;
}

void printBox(QMessageBox *box)
{
    std::printf("[box] %s: %s\n", qPrintable(box->windowTitle()),
                qPrintable(box->text().replace('\n', ' ')));
}

qint64 pressStart(QWidget &window, void (*answerBoxes)())
{
    auto *start = window.findChild<QPushButton *>("startPB");
    qint64 runMs = 0;
    // The answerer starts at 100 ms, before the click at 200 ms, so it is already polling when the
    // first box appears.
    QTimer::singleShot(100, answerBoxes);
    // Capturing by reference is sound because exec() does not return until this lambda has called
    // quit.
    QTimer::singleShot(200, [&] {
        QElapsedTimer timer;
        timer.start();
        start->click();
        runMs = timer.elapsed();
        QApplication::quit();
    });
    QApplication::exec();
    return runMs;
}

Outcome printLogAndShoot(QWidget &window, const char *program)
{
    const QString text = window.findChild<QPlainTextEdit *>("msgPTE")->toPlainText();
    Outcome out;
    // Success is judged only by this final log line, not by any box the run showed.
    out.ok = text.endsWith(QLatin1String(">> Update process successful."));
    std::printf("%s\n", qPrintable(text));
    out.shot = QDir(QString::fromLocal8Bit(qgetenv("ZAV_DEMO_OUT")))
                   .absoluteFilePath(QString::fromLatin1(program) + QStringLiteral("-demo.png"));
    window.grab().save(out.shot);
    return out;
}

int finish(bool ok)
{
    std::printf("Demo %s\n", ok ? "succeeded" : "FAILED");
    return ok ? 0 : 1;
}

}   // namespace demo
