/*
 * Serves the simulator's control socket. Each line a client sends is parsed as JSON, dispatched on
 * its "op" field by handle(), and answered with one compact JSON line. Devices live in m_devices
 * keyed by COM port, and the server owns them. m_order keeps the adding order, so a request
 * without a port resolves to the first controller. Controller faults are held here and copied onto
 * existing controllers and onto any added later. Sockets sending anything but "dfu" count as
 * control clients; once the last one is gone and none speaks within the grace period,
 * lastControlClientGone is emitted.
 */
#include "controlserver.h"

#include "controller.h"
#include "simpledevices.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
// Cap on unread bytes left after all complete lines are handled: beyond 16 MiB with no newline,
// the client gets an error line and is disconnected.
const qint64 maxLine = 16 * 1024 * 1024;

QJsonObject failure(const QString &error)
{
    return QJsonObject{{"ok", false}, {"error", error}};
}

// Adds "ok":true to whatever result fields the caller passes in, so a success answer can carry
// data such as "frames" or "flash".
QJsonObject success(QJsonObject o = QJsonObject())
{
    o["ok"] = true;
    return o;
}

// A missing key or non-string value gives an empty string and thus an empty array, which callers
// treat as "not given" and replace with their defaults.
QByteArray hexField(const QJsonObject &o, const char *key)
{
    return QByteArray::fromHex(o.value(QLatin1String(key)).toString().toLatin1());
}
} // namespace

ControlServer::ControlServer(const QString &comDir, QObject *parent)
    : QObject(parent), m_comDir(comDir), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &ControlServer::newConnection);
    // A client that reconnects at once is not gone for good.
    m_goneGrace.setSingleShot(true);
    // The timer starts when the control set becomes empty and is stopped when a new control client
    // speaks, so only a gap longer than 300 ms ends the simulator.
    m_goneGrace.setInterval(300);
    connect(&m_goneGrace, &QTimer::timeout, this, [this] {
        // The set is checked again on timeout, so the signal goes out only while no control client
        // is registered.
        if (m_controlClients.isEmpty())
            emit lastControlClientGone();
    });
}

ControlServer::~ControlServer()
{
    // Devices are created without a parent, so the server deletes them itself.
    qDeleteAll(m_devices);
}

bool ControlServer::listen(QString *error)
{
    const QString path = m_comDir + QStringLiteral("/zavsim.sock");
    // A socket file left from an earlier run would make listen fail, so it is removed first.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        *error = m_server->errorString();
        return false;
    }
    return true;
}

void ControlServer::newConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Each lambda captures its socket, because readClient and clientGone must know which
        // connection fired.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readClient(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { clientGone(socket); });
    }
}

void ControlServer::readClient(QLocalSocket *socket)
{
    // Every complete line already buffered is handled, so several requests arriving together each
    // get their own answer line, in order.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        bool isDfu = false;
        QJsonObject answer;
        if (!doc.isObject())
            answer = failure(QStringLiteral("not a JSON object: ") + parseError.errorString());
        else
            answer = handle(doc.object(), &isDfu);
        // A socket becomes a control client on its first non-dfu line, even a malformed one, since
        // isDfu stays false when parsing fails; registering one cancels a running grace timer.
        if (!isDfu && !m_controlClients.contains(socket)) {
            m_controlClients.insert(socket);
            m_goneGrace.stop();
        }
        socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
    }
    // Only what remains after the complete lines is measured, so this catches one unterminated
    // line that grew past maxLine.
    if (socket->bytesAvailable() > maxLine) {
        socket->write(QJsonDocument(failure("line too long")).toJson(QJsonDocument::Compact) + '\n');
        socket->disconnectFromServer();
    }
}

void ControlServer::clientGone(QLocalSocket *socket)
{
    const bool wasControl = m_controlClients.remove(socket);
    socket->deleteLater();
    if (wasControl && m_controlClients.isEmpty())
        m_goneGrace.start();
}

Device *ControlServer::deviceAt(const QJsonObject &request, QString *error)
{
    const int port = request.value("port").toInt(0);
    // With port 0 the first controller in adding order wins. If there is none, the lookup falls
    // through to m_devices.value(0), which finds nothing because ports start at 1, giving "no
    // device on COM0".
    if (port == 0 && !m_order.isEmpty()) {
        // Without a port: the first controller added.
        for (int p : m_order)
            if (qobject_cast<Controller *>(m_devices.value(p)))
                return m_devices.value(p);
    }
    Device *d = m_devices.value(port);
    if (!d)
        *error = QStringLiteral("no device on COM%1").arg(port);
    return d;
}

Controller *ControlServer::controllerAt(const QJsonObject &request, QString *error)
{
    Device *d = deviceAt(request, error);
    Controller *c = qobject_cast<Controller *>(d);
    // A device that is not a controller gets its own message; when deviceAt failed, its message is
    // kept and the generic text is used only if none was set.
    if (d && !c)
        *error = QStringLiteral("no controller on COM%1").arg(d->port());
    if (!d && error->isEmpty())
        *error = QStringLiteral("no controller");
    return c;
}

QList<Controller *> ControlServer::controllers() const
{
    QList<Controller *> list;
    for (int p : m_order)
        if (Controller *c = qobject_cast<Controller *>(m_devices.value(p)))
            list.append(c);
    return list;
}

QJsonObject ControlServer::addDevice(const QJsonObject &request)
{
    const int port = request.value("port").toInt(0);
    const QString kind = request.value("kind").toString("controller");
    // Ports 1 to 255 only, and at most one device per port.
    if (port < 1 || port > 255)
        return failure(QStringLiteral("port out of range"));
    if (m_devices.contains(port))
        return failure(QStringLiteral("COM%1 is taken").arg(port));
    Device *device = nullptr;
    if (kind == "controller") {
        QByteArray status = hexField(request, "status");
        // An explicit "status" hex field wins. Otherwise the status is built from separate fields,
        // defaulting to deviceId REZUDU, firmware 88 and zigbee channel 15.
        if (status.isEmpty())
            status = Controller::makeStatus(hexField(request, "controllerId"),
                                            request.value("deviceId").toString("REZUDU").toLatin1(),
                                            request.value("firmwareVersion").toInt(88),
                                            hexField(request, "pairings"),
                                            request.value("zigbeeChannel").toInt(15));
        auto *c = new Controller(m_comDir, port, status);
        // Current simulator-wide faults are copied, so a controller added after setControllerFault
        // behaves like the existing ones.
        c->noBootloader = m_noBootloader;
        c->noReturn = m_noReturn;
        device = c;
    } else if (kind == "echo") {
        device = new EchoDevice(m_comDir, port);
    } else if (kind == "silent") {
        device = new SilentDevice(m_comDir, port);
    } else if (kind == "noise") {
        device = new NoiseDevice(m_comDir, port);
    } else {
        return failure(QStringLiteral("unknown kind ") + kind);
    }
    auto *c = qobject_cast<Controller *>(device);
    // A controller created while startInBootloader is set goes straight into the bootloader
    // without opening its COM port. Any other device must open its port; on failure it is deleted
    // and never registered.
    if (c && m_startInBootloader) {
        c->startInBootloader();
    } else {
        QString error;
        if (!device->plugIn(&error)) {
            delete device;
            return failure(error);
        }
    }
    m_devices.insert(port, device);
    m_order.append(port);
    return success();
}

QJsonObject ControlServer::addRule(const QJsonObject &request)
{
    QString error;
    Device *d = deviceAt(request, &error);
    if (!d)
        return failure(error);
    ReplyRule rule;
    rule.request = hexField(request, "request");
    rule.action = request.value("action").toString();
    // Defaults: data code 0x40, count 1, occurrence 0 (every match) and no delay.
    rule.dataCode = request.value("dataCode").toInt(0x40);
    rule.payload = hexField(request, "payload");
    rule.bytes = hexField(request, "bytes");
    rule.ms = request.value("ms").toInt(0);
    rule.occurrence = request.value("occurrence").toInt(0);
    rule.count = request.value("count").toInt(1);
    // The action is validated only after the rule is filled, and an unknown one is rejected before
    // the device's rules are touched.
    if (!Device::knownActions().contains(rule.action))
        return failure(QStringLiteral("unknown action ") + rule.action);
    d->addRule(rule);
    return success();
}

QJsonObject ControlServer::setControllerFault(const QString &fault)
{
    // Faults accumulate: each call sets one flag, and only "none" clears all three.
    if (fault == "noBootloader")
        m_noBootloader = true;
    else if (fault == "noReturn")
        m_noReturn = true;
    else if (fault == "startInBootloader")
        m_startInBootloader = true;
    else if (fault == "none")
        m_noBootloader = m_noReturn = m_startInBootloader = false;
    else
        return failure(QStringLiteral("unknown fault ") + fault);
    // The flags are pushed to every existing controller. startInBootloader also moves controllers
    // still in firmware into the bootloader at once, while clearing it leaves each controller in
    // its current mode.
    for (Controller *c : controllers()) {
        c->noBootloader = m_noBootloader;
        c->noReturn = m_noReturn;
        if (m_startInBootloader && c->mode() == Controller::Mode::Firmware)
            c->startInBootloader();
    }
    return success();
}

QJsonObject ControlServer::handle(const QJsonObject &request, bool *isDfu)
{
    const QString op = request.value("op").toString();
    QString error;
    *isDfu = op == "dfu";

    if (op == "ping")
        return success();
    if (op == "addController") {
        QJsonObject r = request;
        // Overrides any "kind" in the request, so addController always creates a controller.
        r.insert("kind", "controller");
        return addDevice(r);
    }
    if (op == "addDevice")
        return addDevice(request);
    if (op == "addRule")
        return addRule(request);
    if (op == "unplug" || op == "plugIn") {
        Device *d = deviceAt(request, &error);
        if (!d)
            return failure(error);
        // Plugging in a device whose port is already open succeeds without reopening it.
        if (op == "unplug")
            d->unplug();
        else if (!d->pluggedIn() && !d->plugIn(&error))
            return failure(error);
        return success();
    }
    if (op == "setControllerFault")
        return setControllerFault(request.value("fault").toString());
    if (op == "addDfuFault") {
        DfuSide::Fault f;
        f.command = request.value("command").toString();
        f.action = request.value("action").toString();
        f.occurrence = request.value("occurrence").toInt(0);
        f.code = request.value("code").toInt(1);
        f.text = request.value("text").toString();
        // Defaults: occurrence 0 matches every run of the command, exit code 1, and a hang of
        // 40000 ms.
        f.ms = request.value("ms").toInt(40000);
        if (!QStringList{"hang", "exit", "output"}.contains(f.action))
            return failure(QStringLiteral("unknown action ") + f.action);
        m_dfu.addFault(f);
        return success();
    }
    if (op == "dfu") {
        QStringList args;
        for (const QJsonValue &v : request.value("args").toArray())
            args.append(v.toString());
        const QJsonValue file = request.value("file");
        // The file arrives as a Latin-1 string. Without one, content stays a null array, which
        // DfuSide reports as an unreadable file.
        const QByteArray content = file.isString() ? file.toString().toLatin1() : QByteArray();
        // Controllers are passed in adding order, so the first one in bootloader mode is the one
        // the run acts on.
        return m_dfu.run(args, content, controllers());
    }
    if (op == "dfuRuns") {
        QJsonArray runs;
        for (const QStringList &args : m_dfu.runs())
            runs.append(QJsonArray::fromStringList(args));
        return success({{"runs", runs}});
    }

    // Everything below is about one device.
    if (op == "transcript" || op == "clearTranscript" || op == "clearRules" || op == "state") {
        Device *d = deviceAt(request, &error);
        if (!d)
            return failure(error);
        if (op == "clearTranscript") {
            d->clearTranscript();
            return success();
        }
        if (op == "clearRules") {
            d->clearRules();
            return success();
        }
        if (op == "state")
            return success(d->state());
        // The only op left here is transcript: every frame received, as hex, including ones whose
        // checksum failed.
        QJsonArray frames;
        for (const QByteArray &f : d->transcript())
            frames.append(QString::fromLatin1(f.toHex()));
        return success({{"frames", frames}});
    }

    // Every remaining op needs a controller; with port 0 that is the first controller added.
    Controller *c = controllerAt(request, &error);
    if (!c)
        return failure(error);
    if (op == "flashImage")
        return success({{"flash", QString::fromLatin1(c->flash.toHex())}, {"written", c->flashWritten}});
    if (op == "flashWritten")
        return success({{"written", c->flashWritten}});
    if (op == "sensorFlash")
        return success({{"flash", QString::fromLatin1(c->sensorFlash.toHex())}});
    if (op == "sensor") {
        QByteArray status = hexField(request, "status");
        if (status.isEmpty())
            status = Controller::makeSensorStatus(hexField(request, "sensorId"),
                                                  request.value("firmwareVersion").toInt(77));
        // The status is capped at 1023 bytes.
        c->sensorStatus = status.left(1024 - 1);
        return success();
    }
    if (op == "memory") {
        // "clear" runs before the new slots are written, so clear plus slots together replace the
        // whole map.
        if (request.value("clear").toBool())
            c->memorySlots.clear();
        int address = request.value("address").toInt(0);
        for (const QJsonValue &v : request.value("slots").toArray())
            c->memorySlots.insert(address++, QByteArray::fromHex(v.toString().toLatin1()));
        if (request.contains("eraseAckMs"))
            c->memoryEraseAckMs = request.value("eraseAckMs").toInt();
        if (request.contains("eraseReply")) {
            const QString reply = request.value("eraseReply").toString();
            // An unknown reply fails the request, but the slots and eraseAckMs from the same
            // request are already applied, and the previous reply setting stays.
            if (!Controller::eraseReplies().contains(reply))
                return failure(QStringLiteral("unknown erase reply ") + reply);
            c->memoryEraseReply = reply;
        }
        return success();
    }
    if (op == "tags") {
        // A missing or empty "records" field clears the tag list.
        c->tagRecords = hexField(request, "records");
        return success();
    }
    return failure(QStringLiteral("unknown op ") + op);
}
