// One end-to-end run of the controller update: a fresh working directory with its own
// simulator, the real window, the start button pressed and the boxes answered.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "tests/common/boxdriver.h"
#include "tests/common/e2echeck.h"
#include "tests/common/simclient.h"
#include "ctlupdate/mainwindow.h"

class QPlainTextEdit;
class QPushButton;

namespace e2e {

// Lines of the log, as the procedure writes them.
extern const char *const notPerformed;   // ">> Update not performed. Process terminated."
extern const char *const terminated;     // ">> Update process terminated."
extern const char *const boxTitle;       // "[ZID Controller Firmware Update]"
extern const char *const confirmation;   // "[CONFIRMATION]"
extern const char *const progressHidden; // "[hidden ZID Controller Firmware Update]"

// The lines of the normal road up to the confirmation, for a controller with `version`.
QStringList foundAndRead(int version = 88);

// Requests as dataCode + payload in hex ("1001", "10ae", "12").
QStringList requests(const QList<QByteArray> &frames);

// The clock request carries the time of the run; only its code is kept for comparing.
QStringList masked(QStringList requests);

// A reply rule on the controller for requests starting with `requestHex`.
using e2echeck::rule;

// The dfu-programmer command lines, as the stand-in records them.
inline const QStringList getRun{"atxmega64a3u", "get", ""};
inline const QStringList eraseRun{"atxmega64a3u", "erase"};
inline const QStringList flashRun{"atxmega64a3u", "flash", "tmp"};
inline const QStringList resetRun{"atxmega64a3u", "reset"};

class Run
{
public:
    enum Tool { Standin, RealDfuProgrammer, NoTool };
    static constexpr int controllerPort = 2;

    explicit Run(Tool tool = Standin);
    ~Run();

    bool ready() const { return m_ready; }
    Simulator &sim() { return m_sim; }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    BoxDriver &boxes() { return *m_boxes; }
    MainWindow &window() { return *m_window; }

    // A controller on COM2 beside a silent device on COM1.
    bool addController(const ControllerConfig &config = ControllerConfig());
    // The same with the controller on `port`, the port that transcript() reads from then on.
    bool addControllerOn(int port, const ControllerConfig &config = ControllerConfig());
    int port() const { return m_port; }

    // Presses startPB and returns when the procedure is over; records the time around it.
    void press();

    QStringList log() const;
    QStringList story() const { return m_boxes->story(); }
    QList<QByteArray> transcript() { return m_sim.transcript(m_port); }
    QStringList controllerRequests() { return requests(transcript()); }
    qint64 elapsedMs() const { return m_elapsedMs; }
    QDateTime pressedAt() const { return m_pressedAt; }
    QDateTime endedAt() const { return m_endedAt; }

    // What every run must leave: no answer queued unused, no box problem, no box alive,
    // no COM port held, and the start button enabled again. Empty when all holds.
    QStringList leftovers();

private:
    QTemporaryDir m_dir;
    QString m_oldCurrent;
    Simulator m_sim;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<BoxDriver> m_boxes;
    QPlainTextEdit *m_log = nullptr;
    QPushButton *m_start = nullptr;
    bool m_ready = false;
    int m_port = controllerPort;
    qint64 m_elapsedMs = 0;
    QDateTime m_pressedAt;
    QDateTime m_endedAt;
};

}   // namespace e2e

// E2E_COMPARE_LINES comes with tests/common/e2echeck.h.
