/*
 * Drives the zavsim simulator over a local socket with line-delimited JSON. start() launches the
 * program named by ZAVSIM, waits for its "ready" line, connects to the socket in the com folder
 * and exports ZAV_COM_DIR. The other simulator calls build one request object and go through
 * call(), which writes one compact JSON line and reads one line back; byte fields travel as hex
 * text both ways. The destructor closes the socket and ends the process, escalating from closing
 * its input to terminate and kill.
 */
#include "simclient.h"

#include "platform/winserial.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>

namespace {
// Timeouts in ms: startMs bounds each phase of start(), callMs each write and each wait for an
// answer.
const int startMs = 10000;
const int callMs = 10000;

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray unhex(const QJsonValue &v)
{
    return QByteArray::fromHex(v.toString().toLatin1());
}

// The "times" numbers arrive as JSON doubles and are truncated to qint64; an answer without them
// gives an empty list.
QList<qint64> times(const QJsonObject &answer)
{
    QList<qint64> out;
    for (const QJsonValue &v : answer.value("times").toArray())
        out.append(qint64(v.toDouble()));
    return out;
}

bool linkAs(const QString &target, const QString &dir)
{
    const QString link = dir + QStringLiteral("/dfu-programmer.exe");
    // Any earlier link is removed first so a second install replaces it; an empty target then
    // fails with the old link gone.
    QFile::remove(link);
    return !target.isEmpty() && QFile::link(target, link);
}
} // namespace

Simulator::Simulator(const QString &workDir) : m_workDir(workDir) {}

Simulator::~Simulator()
{
    if (m_socket) {
        m_socket->disconnectFromServer();
        delete m_socket;
    }
    if (m_process.state() != QProcess::NotRunning) {
        // Closing its input gives the simulator 3 s to exit by itself, then terminate gets 2 s and
        // kill another 2 s.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.terminate();
            if (!m_process.waitForFinished(2000)) {
                m_process.kill();
                m_process.waitForFinished(2000);
            }
        }
    }
}

QString Simulator::comDir() const
{
    return m_workDir + QStringLiteral("/com");
}

qint64 Simulator::processId() const
{
    return m_process.processId();
}

bool Simulator::start()
{
    const QString program = qEnvironmentVariable("ZAVSIM");
    // Without ZAVSIM set, or without a com folder it can create, nothing is started.
    if (program.isEmpty() || !QDir().mkpath(comDir()))
        return false;
    // The simulator's stderr goes straight to the test's stderr; stdout stays readable for the
    // "ready" line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, {QStringLiteral("--dir"), comDir()});
    if (!m_process.waitForStarted(startMs))
        return false;
    QDeadlineTimer deadline(startMs);
    // One 10 s deadline covers every read until a whole line has arrived, however many chunks it
    // comes in.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    if (m_process.readLine().trimmed() != "ready")
        return false;
    m_socket = new QLocalSocket;
    m_socket->connectToServer(comDir() + QStringLiteral("/zavsim.sock"));
    if (!m_socket->waitForConnected(startMs))
        return false;
    // ZAV_COM_DIR is exported only once the socket is connected; the closing ping then checks that
    // a full request and answer go through.
    qputenv("ZAV_COM_DIR", QFile::encodeName(comDir()));
    return call({{"op", "ping"}}).value("ok").toBool();
}

QJsonObject Simulator::call(const QJsonObject &request)
{
    // Failures take the shape of a simulator answer with ok false, so callers that read "ok" just
    // get false.
    const auto failed = [](const QString &why) { return QJsonObject{{"ok", false}, {"error", why}}; };
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return failed(QStringLiteral("simulator not connected"));
    m_socket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // waitForBytesWritten can return false when everything was already sent, so only bytes still
    // pending count as a write failure.
    if (!m_socket->waitForBytesWritten(callMs) && m_socket->bytesToWrite() > 0)
        return failed(QStringLiteral("cannot write to the simulator"));
    QDeadlineTimer deadline(callMs);
    while (!m_socket->canReadLine()) {
        if (deadline.hasExpired() || !m_socket->waitForReadyRead(int(deadline.remainingTime())))
            return failed(QStringLiteral("no answer from the simulator"));
    }
    // Exactly one line per answer; a line that is not a JSON object gives an empty object, whose
    // "ok" reads as false.
    return QJsonDocument::fromJson(m_socket->readLine()).object();
}

bool Simulator::addController(int port, const ControllerConfig &config)
{
    QJsonObject request{{"op", "addController"}, {"port", port}, {"deviceId", config.deviceId},
                        {"controllerId", hex(config.controllerId)},
                        {"firmwareVersion", config.firmwareVersion},
                        {"zigbeeChannel", config.zigbeeChannel}, {"pairings", hex(config.pairings)}};
    // A non-empty status is sent as well, for the simulator to use in place of the single fields.
    if (!config.status.isEmpty())
        request["status"] = hex(config.status);
    return call(request).value("ok").toBool();
}

bool Simulator::addDevice(int port, const QString &kind)
{
    return call({{"op", "addDevice"}, {"port", port}, {"kind", kind}}).value("ok").toBool();
}

bool Simulator::addRule(int port, const ReplyRule &rule)
{
    return call({{"op", "addRule"}, {"port", port}, {"request", hex(rule.request)},
                 {"action", rule.action}, {"dataCode", rule.dataCode}, {"payload", hex(rule.payload)},
                 {"bytes", hex(rule.bytes)}, {"ms", rule.ms}, {"occurrence", rule.occurrence},
                 {"times", rule.times}})
        .value("ok").toBool();
}

QList<QByteArray> Simulator::transcript(int port)
{
    QList<QByteArray> frames;
    // A failed call has no "frames", so the list comes back empty.
    const QJsonArray list = call({{"op", "transcript"}, {"port", port}}).value("frames").toArray();
    for (const QJsonValue &v : list)
        frames.append(unhex(v));
    return frames;
}

QList<qint64> Simulator::transcriptTimes(int port)
{
    // The same transcript request as transcript(), read for its "times" field instead.
    return times(call({{"op", "transcript"}, {"port", port}}));
}

void Simulator::clearTranscript(int port)
{
    call({{"op", "clearTranscript"}, {"port", port}});
}

QString Simulator::controllerMode()
{
    // state() with its default port 0, the first controller.
    return state().value("mode").toString();
}

QByteArray Simulator::flashImage()
{
    return unhex(call({{"op", "flashImage"}}).value("flash"));
}

bool Simulator::flashWritten()
{
    return call({{"op", "flashWritten"}}).value("written").toBool();
}

QList<QStringList> Simulator::dfuRuns()
{
    QList<QStringList> runs;
    const QJsonArray list = call({{"op", "dfuRuns"}}).value("runs").toArray();
    for (const QJsonValue &run : list) {
        QStringList args;
        for (const QJsonValue &a : run.toArray())
            args.append(a.toString());
        runs.append(args);
    }
    return runs;
}

QList<qint64> Simulator::dfuRunTimes()
{
    return times(call({{"op", "dfuRuns"}}));
}

bool Simulator::addDfuFault(const QString &command, const QString &action, int occurrence, int code,
                            const QString &text, int ms)
{
    return call({{"op", "addDfuFault"}, {"command", command}, {"action", action},
                 {"occurrence", occurrence}, {"code", code}, {"text", text}, {"ms", ms}})
        .value("ok").toBool();
}

bool Simulator::setControllerFault(const QString &fault)
{
    return call({{"op", "setControllerFault"}, {"fault", fault}}).value("ok").toBool();
}

QJsonObject Simulator::state(int port)
{
    return call({{"op", "state"}, {"port", port}});
}

bool Simulator::unplug(int port)
{
    return call({{"op", "unplug"}, {"port", port}}).value("ok").toBool();
}

bool Simulator::plugIn(int port)
{
    return call({{"op", "plugIn"}, {"port", port}}).value("ok").toBool();
}

bool Simulator::clearRules(int port)
{
    return call({{"op", "clearRules"}, {"port", port}}).value("ok").toBool();
}

bool Simulator::setSensor(int port, const QByteArray &sensorId, int firmwareVersion, const QByteArray &status)
{
    QJsonObject request{{"op", "sensor"}, {"port", port}, {"sensorId", hex(sensorId)},
                        {"firmwareVersion", firmwareVersion}};
    if (!status.isEmpty())
        request["status"] = hex(status);
    return call(request).value("ok").toBool();
}

QByteArray Simulator::sensorFlash(int port)
{
    return unhex(call({{"op", "sensorFlash"}, {"port", port}}).value("flash"));
}

QByteArray Simulator::sensorFlash(int port, int address, int length)
{
    return unhex(call({{"op", "sensorFlash"}, {"port", port}, {"address", address}, {"length", length}})
                     .value("flash"));
}

QString Simulator::sensorMode(int port)
{
    return state(port).value("sensorMode").toString();
}

bool Simulator::setMemory(int port, int address, const QList<QByteArray> &slotRecords, int eraseAckMs)
{
    QJsonArray list;
    for (const QByteArray &slot : slotRecords)
        list.append(hex(slot));
    // clear is true here, so the given slots replace the memory; setMemoryErase sends no clear and
    // only changes how an erase completes.
    return call({{"op", "memory"}, {"port", port}, {"clear", true}, {"address", address},
                 {"slots", list}, {"eraseAckMs", eraseAckMs}})
        .value("ok").toBool();
}

bool Simulator::setTags(int port, const QByteArray &records)
{
    return call({{"op", "tags"}, {"port", port}, {"records", hex(records)}}).value("ok").toBool();
}

bool Simulator::setMemoryErase(int port, int ackMs, const QString &reply)
{
    return call({{"op", "memory"}, {"port", port}, {"eraseAckMs", ackMs}, {"eraseReply", reply}})
        .value("ok").toBool();
}

bool Simulator::installDfuStandin(const QString &dir)
{
    // Fails when ZAV_DFU_STANDIN is unset, since linkAs refuses an empty target.
    return linkAs(qEnvironmentVariable("ZAV_DFU_STANDIN"), dir);
}

bool Simulator::installRealDfuProgrammer(const QString &dir)
{
    // Links only when the system's dfu-programmer is installed.
    return QFile::exists(QStringLiteral("/usr/bin/dfu-programmer"))
        && linkAs(QStringLiteral("/usr/bin/dfu-programmer"), dir);
}

bool portFree(int n)
{
    // The "\\.\COMn" device path lets COM numbers above 9 be opened too.
    const QByteArray name = "\\\\.\\COM" + QByteArray::number(n);
    // Share mode 0 asks for exclusive access, so a port held elsewhere fails like a missing one,
    // and both give false; the handle is closed at once so the probe holds nothing.
    HANDLE h = CreateFileA(name.constData(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}
