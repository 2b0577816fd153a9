/*
 * Sets up one end-to-end run of the update and turns its output into lists that tests can compare.
 * A Run makes a temporary directory the current one and starts a simulator rooted there. Unless
 * the tool is NoTool, it installs a dfu-programmer into that directory. It then builds the real
 * MainWindow and finds its log and start button by object name. Tests check ready(), add a
 * controller, queue box answers and press(). They then read log, story, transcript and
 * leftovers(). The destructor puts the old working directory back.
 */
#include "e2e_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace e2e {

const char *const notPerformed = ">> Update not performed. Process terminated.";
const char *const terminated = ">> Update process terminated.";
const char *const boxTitle = "[ZID Controller Firmware Update]";
const char *const confirmation = "[CONFIRMATION]";
const char *const progressHidden = "[hidden ZID Controller Firmware Update]";

QStringList foundAndRead(int version)
{
    return {QStringLiteral(">> ZID Controller found."),
            QStringLiteral(">> Read ZID Controller information: Firmware v%1").arg(version),
            QString::fromLatin1(confirmation)};
}

QStringList requests(const QList<QByteArray> &frames)
{
    QStringList out;
    // Each frame loses its first four bytes and its last two, and the rest becomes hex. For
    // example, a 10-byte frame keeps bytes 4 to 7, which gives 8 hex characters.
    for (const QByteArray &frame : frames)
        out << QString::fromLatin1(frame.mid(4, frame.size() - 6).toHex());
    return out;
}

QStringList masked(QStringList requests)
{
    for (QString &r : requests) {
        // Only the 8-byte clock request is cut down to its code. A shorter request such as
        // "20080f" has 6 characters and is left unchanged.
        if (r.startsWith("200f") && r.size() == 16)   // 0x20 [0x0F, six time bytes]
            r = "200f";
    }
    return requests;
}

// m_dir is declared before m_sim, so its path exists when the simulator is built. The old
// directory is saved before setCurrent changes it.
Run::Run(Tool tool) : m_oldCurrent(QDir::currentPath()), m_sim(m_dir.path())
{
    // Every early return leaves m_ready false, so a test must check ready() before it uses boxes()
    // or leftovers().
    if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()) || !m_sim.start()) {
        qWarning("the simulator did not start");
        return;
    }
    if ((tool == Standin && !Simulator::installDfuStandin(m_dir.path()))
        || (tool == RealDfuProgrammer && !Simulator::installRealDfuProgrammer(m_dir.path()))) {
        qWarning("dfu-programmer.exe could not be put in place");
        return;
    }
    m_window = std::make_unique<MainWindow>();
    // The procedure's log and start button are found by their object names "msgPTE" and "startPB".
    // If either is missing, the run stays not ready.
    m_log = m_window->findChild<QPlainTextEdit *>(QStringLiteral("msgPTE"));
    m_start = m_window->findChild<QPushButton *>(QStringLiteral("startPB"));
    if (!m_log || !m_start)
        return;
    m_boxes = std::make_unique<BoxDriver>(m_log);
    m_window->show();
    m_ready = true;
}

Run::~Run()
{
    // The BoxDriver holds m_log, which belongs to the window, so the driver goes first.
    m_boxes.reset();
    m_window.reset();   // also ends a tool left running by a run that timed out
    // The old directory is restored while the temporary directory still exists, because m_dir is
    // destroyed only after this body.
    QDir::setCurrent(m_oldCurrent);
}

bool Run::addController(const ControllerConfig &config)
{
    return addControllerOn(controllerPort, config);
}

bool Run::addControllerOn(int port, const ControllerConfig &config)
{
    m_port = port;
    // The silent device always takes COM1. If it cannot be added, the controller is not added
    // either. m_port is changed even when adding fails.
    return m_sim.addDevice(1, QStringLiteral("silent")) && m_sim.addController(port, config);
}

void Run::press()
{
    QElapsedTimer timer;
    m_pressedAt = QDateTime::currentDateTime();
    timer.start();
    // The click returns only when the procedure is over, since the BoxDriver answers its boxes.
    // m_elapsedMs therefore covers the whole procedure.
    QTest::mouseClick(m_start, Qt::LeftButton);
    m_elapsedMs = timer.elapsed();
    m_endedAt = QDateTime::currentDateTime();
}

QStringList Run::log() const
{
    return e2echeck::logLines(m_log);
}

QStringList Run::leftovers()
{
    QStringList out = e2echeck::boxLeftovers(*m_boxes)
                      + e2echeck::heldPorts(m_sim, 50);   // the reach of either product's scan
    // A run that ends with startPB disabled counts as a leftover.
    if (!m_start->isEnabled())
        out << QStringLiteral("startPB stayed disabled");
    return out;
}

}   // namespace e2e
