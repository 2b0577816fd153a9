// Faults in the middle of a controller update, built for both products: the controller pulled
// out during the scan, between the flash and the reboot and during the set-up, a controller that
// stops answering, and a dfu-programmer run killed from outside. Each run ends with the lines of
// that point, leaves nothing held or behind, and a second press in the same window then works.
#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "e2e_fixture.h"
#include "e2e_products.h"

using namespace e2e;

namespace {

const QString notFound = QStringLiteral("Error: Could not find Controller (1).");
const QString successful = QStringLiteral(">> Update process successful.");

ControllerConfig productController()
{
    ControllerConfig config;
    config.deviceId = QString::fromLatin1(expected.deviceId);
    return config;
}

QStringList successRun(int version = 88)
{
    return foundAndReadAs(version) << boxed(title()) << hidden() << expected.updated << successful;
}

// Kills the child of this process that runs dfu-programmer with `command` once the simulator
// has told it to hang (the stand-in then names itself "dfu-hanging"): the tool killed from
// outside in the middle of its run. A run still starting up is never the one killed, however
// slow the machine. The thread ends by itself after a bound and is joined by the destructor.
class ToolKiller
{
public:
    explicit ToolKiller(const QString &command)
        : m_thread([this, command] { hunt(command); })
    {
    }
    ~ToolKiller()
    {
        m_stop = true;
        m_thread.join();
    }
    bool killed() const { return m_killed; }

private:
    static QByteArray procFile(const QString &pid, const char *name)
    {
        QFile file(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool childOfUs(const QString &pid)
    {
        const QByteArray stat = procFile(pid, "stat");
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.value(1).toInt() == getpid();
    }
    void hunt(const QString &command)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
            for (const QString &pid : pids) {
                if (pid.toInt() <= 0 || !childOfUs(pid))
                    continue;
                const QStringList args = QString::fromLocal8Bit(procFile(pid, "cmdline")).split(QLatin1Char('\0'));
                if (!args.value(0).contains(QLatin1String("dfu-programmer")) || args.value(2) != command
                    || procFile(pid, "comm").trimmed() != "dfu-hanging")
                    continue;
                m_killed = ::kill(pid.toInt(), SIGKILL) == 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_killed{false};
    std::thread m_thread;
};

}   // namespace

class E2eFaults : public QObject
{
    Q_OBJECT
private slots:
    void unpluggedDuringScan();
    void unpluggedBeforeReboot();
    void stopsAnsweringAfterStatus();
    void setUpFault_data();
    void setUpFault();
    void toolKilled_data();
    void toolKilled();
};

// Pulled out as it is asked who it is: not found; plugged back in, the next press updates it.
void E2eFaults::unpluggedDuringScan()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addControllerOn(expected.port, productController()));
    QVERIFY(run.sim().addRule(run.port(), rule("1001", "unplug", 1)));
    run.boxes().answer(BoxDriver::Cancel);
    run.press();
    const QStringList first{notFound, expected.hintCdcOrDfu, boxed(title()), notPerformed};
    E2E_COMPARE_LINES(run.story(), first);
    QCOMPARE(run.sim().dfuRuns(), QList<QStringList>{getRun});
    QCOMPARE(run.leftovers(), QStringList());

    QVERIFY(run.sim().plugIn(run.port()));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(), first + successRun());
    QVERIFY(run.sim().flashWritten());
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.leftovers(), QStringList());
}

// The flash went in, then the controller was pulled out before the reset: no reboot.
void E2eFaults::unpluggedBeforeReboot()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addControllerOn(expected.port, productController()));
    QVERIFY(run.sim().addDfuFault("flash", "unplug", 1));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    const QStringList first = foundAndReadAs(88) << boxed(title()) << hidden()
                                                 << "Fatal Error: Could not reboot Controller."
                                                 << "Update unsuccessful." << terminated;
    E2E_COMPARE_LINES(run.story(), first);
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, getRun, eraseRun, flashRun, resetRun}));
    QCOMPARE(run.sim().controllerMode(), QString("off"));
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.leftovers(), QStringList());

    QVERIFY(run.sim().plugIn(run.port()));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(), first + successRun());
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.leftovers(), QStringList());
}

// The status came, then nothing more: the switch fails and the reboot's scan finds nobody.
void E2eFaults::stopsAnsweringAfterStatus()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addControllerOn(expected.port, productController()));
    QVERIFY(run.sim().addRule(run.port(), rule("10ae", "none")));
    QVERIFY(run.sim().addRule(run.port(), rule("1001", "none", 3)));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    const QStringList first = foundAndReadAs(88)
        << "Error: Could not enter Controller programming mode." << "Update not performed."
        << "Fatal Error: Controller not found in system." << terminated;
    E2E_COMPARE_LINES(run.story(), first);
    QCOMPARE(run.controllerRequests(), (QStringList{"1001", "1001", "10ae", "1001"}));
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, resetRun}));
    QCOMPARE(run.leftovers(), QStringList());

    QVERIFY(run.sim().clearRules(run.port()));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(), first + successRun());
    QCOMPARE(run.leftovers(), QStringList());
}

void E2eFaults::setUpFault_data()
{
    QTest::addColumn<QStringList>("silenced");   // requests without an answer from then on
    QTest::addColumn<QString>("unpluggedAt");    // the request at which it is pulled out
    QTest::addColumn<QString>("error");
    QTest::newRow("stops answering after the channel")
        << QStringList{"200f", "102f", "200a"} << QString() << QString::fromLatin1(expected.clockFailure);
    QTest::newRow("stops answering at the third pairing")
        << QStringList{"200a03", "200a04", "200a05", "200a06", "200a07"} << QString()
        << "Error: Could not erase Controller paired sensors.";
    QTest::newRow("pulled out at the event erase")
        << QStringList() << "102f" << "Error: Could not erase Controller events.";
}

// The new firmware is in; the set-up stops at the first step that gets no answer, port closed.
void E2eFaults::setUpFault()
{
    QFETCH(QStringList, silenced);
    QFETCH(QString, unpluggedAt);
    QFETCH(QString, error);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addControllerOn(expected.port, productController()));
    for (const QString &request : silenced)
        QVERIFY(run.sim().addRule(run.port(), rule(request.toLatin1().constData(), "none")));
    if (!unpluggedAt.isEmpty())
        QVERIFY(run.sim().addRule(run.port(), rule(unpluggedAt.toLatin1().constData(), "unplug")));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    const QStringList first = foundAndReadAs(88) << boxed(title()) << hidden() << expected.updated
                                                 << error << terminated;
    E2E_COMPARE_LINES(run.story(), first);
    QVERIFY(run.sim().flashWritten());
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.leftovers(), QStringList());

    QVERIFY(run.sim().clearRules(run.port()));
    QVERIFY(run.sim().plugIn(run.port()));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(), first + successRun());
    QCOMPARE(run.leftovers(), QStringList());
}

void E2eFaults::toolKilled_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("occurrence");      // of that command's runs
    QTest::addColumn<QStringList>("lines");   // after the confirmation
    QTest::addColumn<bool>("retry");          // the bootloader retry box, answered Done
    QTest::addColumn<bool>("startsInBootloader");   // the second press
    // A killed run has finished: a flash run with no exit code 0 is a failed flash.
    QTest::newRow("flash") << "flash" << 1
                           << QStringList{boxed(title()), "Error: Could not update Controller (3).",
                                          ">> Controller still functioning normally.",
                                          "Update may or may not be successful.", terminated}
                           << false << false;
    // The erase run's end is not judged: the flash follows and succeeds.
    QTest::newRow("erase") << "erase" << 1
                           << QStringList{boxed(title()), hidden(), expected.updated, successful}
                           << false << false;
    // A killed mode query found no bootloader: the retry box, and Done asks again.
    QTest::newRow("bootloader query") << "get" << 2
                                      << QStringList{notFound, expected.hintDfu, boxed(title()),
                                                     boxed(title()), hidden(), expected.updated,
                                                     successful}
                                      << true << false;
    // The reset after a good flash never happened: the controller stays in its bootloader.
    QTest::newRow("reset") << "reset" << 1
                           << QStringList{boxed(title()), hidden(), "Fatal Error: Could not reboot Controller.",
                                          "Update unsuccessful.", terminated}
                           << false << true;
}

void E2eFaults::toolKilled()
{
    QFETCH(QString, command);
    QFETCH(int, occurrence);
    QFETCH(QStringList, lines);
    QFETCH(bool, retry);
    QFETCH(bool, startsInBootloader);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addControllerOn(expected.port, productController()));
    QVERIFY(run.sim().addDfuFault(command, "hang", occurrence));
    run.boxes().answer(BoxDriver::Yes);
    if (retry)
        run.boxes().answer(BoxDriver::Done);
    {
        ToolKiller killer(command);
        run.press();
        QVERIFY(killer.killed());
    }
    const QStringList first = foundAndReadAs(88) + lines;
    E2E_COMPARE_LINES(run.story(), first);
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.leftovers(), QStringList());

    run.boxes().answer(BoxDriver::Yes);
    run.press();
    QStringList second = successRun();
    if (startsInBootloader)
        second = QStringList{expected.bootloaderAtStart, ">> Controller rebooted."} + second;
    E2E_COMPARE_LINES(run.story(), first + second);
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eFaults)
#include "e2e_faults.moc"
