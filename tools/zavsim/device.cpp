/*
 * Base of the simulated devices. Bytes from the pseudo-terminal go first to bytesArrived, then to
 * a FrameReader, and each complete frame reaches frameReceived. There the frame is logged with its
 * monotonic time, and a frame with a bad checksum is dropped unanswered. Otherwise the subclass's
 * answer() runs and applies the request's state changes, and then the first matching reply rule
 * decides what actually goes back on the line.
 */
#include "device.h"

#include "monotonicms.h"
#include "ptyport.h"
#include "wireframe.h"

#include <QTimer>

Device::Device(const QString &comDir, int port, QObject *parent)
    : QObject(parent), m_portNumber(port), m_pty(new PtyPort(comDir, port, this))
{
    connect(m_pty, &PtyPort::bytesReceived, this, [this](const QByteArray &bytes) {
        bytesArrived(bytes);
        m_reader.feed(bytes);
    });
    connect(&m_reader, &FrameReader::frameReceived, this, &Device::frameReceived);
    // The stale timer asks for waiting input; the port is read only while it is still open.
    connect(&m_reader, &FrameReader::pendingWanted, m_pty, [this] {
        if (m_pty->isOpen())
            m_pty->readReady();
    });
}

Device::~Device() = default;

QJsonObject Device::state() const
{
    return QJsonObject{{"kind", kind()}, {"port", m_portNumber}, {"pluggedIn", pluggedIn()}};
}

bool Device::plugIn(QString *error)
{
    m_reader.clear();   // a new line carries no bytes of the old one
    return m_pty->open(error);
}

void Device::unplug()
{
    m_pty->close();
}

void Device::vanish()
{
    unplug();
}

bool Device::plugBackIn(QString *error)
{
    return plugIn(error);
}

bool Device::pluggedIn() const
{
    return m_pty->isOpen();
}

QStringList Device::knownActions()
{
    return {"none", "reply", "raw", "badChecksum", "dataCode", "stray", "delay", "unplug"};
}

void Device::send(const QByteArray &bytes)
{
    m_pty->write(bytes);
}

ReplyRule *Device::ruleFor(const QByteArray &body)
{
    ReplyRule *chosen = nullptr;
    // Every rule whose request prefix matches has its counter raised, even after an earlier rule
    // was chosen, so each rule counts its own matches. The first applicable rule in adding order
    // wins.
    for (ReplyRule &rule : m_rules) {
        if (!body.startsWith(rule.request))
            continue;
        ++rule.matches;
        const int first = rule.occurrence > 0 ? rule.occurrence : 1;
        const bool applies = rule.times > 0
            ? rule.matches >= first && rule.matches < first + rule.times
            : rule.occurrence == 0 || rule.occurrence == rule.matches;
        if (!chosen && applies)
            chosen = &rule;
    }
    return chosen;
}

void Device::frameReceived(const QByteArray &frame)
{
    m_transcript.append(frame);
    m_times.append(monotonicMs());
    if (!wire::checksumMatches(frame))
        return;   // a garbled request is not acted on
    const QByteArray body = wire::body(frame);
    // answer() runs before any rule is consulted, so the request takes effect even when a rule
    // withholds, replaces or delays the reply.
    const QByteArray normal = answer(body);
    const QByteArray normalFrame = normal.isNull() ? QByteArray() : wire::frame(normal);
    const ReplyRule *rule = ruleFor(body);
    if (!rule) {
        send(normalFrame);
        return;
    }
    const QString &a = rule->action;
    if (a == "reply") {
        send(wire::frame(quint8(rule->dataCode), rule->payload));
    } else if (a == "raw") {
        send(rule->bytes);
    } else if (a == "badChecksum") {
        // badChecksum and dataCode alter the device's normal answer; when the device has none,
        // nothing is sent.
        if (!normal.isNull())
            send(wire::frame(normal, 1));
    } else if (a == "dataCode") {
        if (!normal.isNull()) {
            QByteArray changed = normal;
            changed[0] = char(rule->dataCode);
            send(wire::frame(changed));
        }
    } else if (a == "stray") {
        send(rule->bytes + normalFrame);
    } else if (a == "delay") {
        if (!normal.isNull())
            QTimer::singleShot(rule->ms, this, [this, normalFrame] { send(normalFrame); });
    } else if (a == "unplug") {
        // Pulled out `ms` after the request (at once by default): no reply, the port is gone.
        QTimer::singleShot(rule->ms, this, [this] { vanish(); });
    }
    // "none": the reply is withheld; the request still took effect
}
