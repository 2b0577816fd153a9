/*
 * A simulated controller on a COM port. answer() turns each request body into a reply, where an
 * empty reply means none is sent. It keeps a 127-byte status block, a sensor status, two flash
 * images and flags, all of which state() reports as JSON. The Firmware, Bootloader and Off modes
 * change together with unplug and plugIn. reset() schedules comeBack() tagged with
 * m_resetGeneration, and any later vanish, plugBackIn or reset bumps that counter so the pending
 * return is dropped.
 */
#include "controller.h"

#include "wireframe.h"

#include <QJsonArray>
#include <QTimer>

#include <cstdio>

namespace {
const int statusSize = 127;
const int sensorStatusSize = 19;
const int slotsPerBlock = 5;
const int maxPayload = 1024;

// Truncates or zero-pads to exactly `size` bytes; three bytes fitted to 5 become those bytes plus
// two zeros.
QByteArray fitted(const QByteArray &bytes, int size)
{
    QByteArray out = bytes.left(size);
    out.append(QByteArray(size - out.size(), '\0'));
    return out;
}
} // namespace

// Fitting the status keeps the fixed offsets used by state() and answer(), up to byte 28, in range
// even for a short input.
Controller::Controller(const QString &comDir, int port, const QByteArray &status, QObject *parent)
    : Device(comDir, port, parent),
      flash(flashSize, char(0xFF)),
      sensorStatus(makeSensorStatus(QByteArray::fromHex("0A0B0C0D0E"), 77)),
      sensorFlash(sensorFlashSize, char(0xFF)),
      m_status(fitted(status, statusSize))
{
}

// Layout: bytes 0–4 controller id, 11–16 device id, 17–18 firmware version big-endian, 20–27
// pairings, 28 channel; version 300 becomes 0x01, 0x2C.
QByteArray Controller::makeStatus(const QByteArray &controllerId, const QByteArray &deviceId,
                                  int firmwareVersion, const QByteArray &pairings, int zigbeeChannel)
{
    QByteArray s(statusSize, '\0');
    s.replace(0, 5, fitted(controllerId, 5));
    s.replace(11, 6, fitted(deviceId, 6));
    s[17] = char((firmwareVersion >> 8) & 0xFF);
    s[18] = char(firmwareVersion & 0xFF);
    s.replace(20, 8, fitted(pairings, 8));
    s[28] = char(zigbeeChannel & 0xFF);
    return s;
}

// Byte 0 stays zero, bytes 1–5 hold the sensor id and bytes 11–12 the version, high byte first.
QByteArray Controller::makeSensorStatus(const QByteArray &sensorId, int firmwareVersion)
{
    QByteArray s(sensorStatusSize, '\0');
    s.replace(1, 5, fitted(sensorId, 5));
    s[11] = char((firmwareVersion >> 8) & 0xFF);
    s[12] = char(firmwareVersion & 0xFF);
    return s;
}

QString Controller::modeName() const
{
    switch (m_mode) {
    case Mode::Firmware: return QStringLiteral("firmware");
    case Mode::Bootloader: return QStringLiteral("bootloader");
    case Mode::Off: break;
    }
    return QStringLiteral("off");
}

QJsonObject Controller::state() const
{
    QJsonObject o = Device::state();
    qint64 ticks = -1;
    // Ticks are read big-endian, and only when exactly six time bytes were set; otherwise they
    // stay -1. For example, 00 00 00 00 01 00 gives 256.
    if (m_timeBytes.size() == 6) {
        ticks = 0;
        for (char c : m_timeBytes)
            ticks = ticks << 8 | quint8(c);
    }
    o["mode"] = modeName();
    o["status"] = QString::fromLatin1(m_status.toHex());
    o["controllerId"] = QString::fromLatin1(m_status.mid(0, 5).toHex());
    o["deviceId"] = QString::fromLatin1(m_status.mid(11, 6));
    o["firmwareVersion"] = quint8(m_status[17]) << 8 | quint8(m_status[18]);
    o["pairings"] = QString::fromLatin1(m_status.mid(20, 8).toHex());
    o["channel"] = quint8(m_status[28]);
    o["ticks"] = double(ticks);   // 48 bits fit a double exactly
    o["timeBytes"] = QString::fromLatin1(m_timeBytes.toHex());
    o["eventsErased"] = m_eventsErased;
    o["programmingMode"] = m_programmingMode;
    o["memoryErased"] = m_memoryErased;
    o["flashWritten"] = flashWritten;
    o["sensorWritten"] = m_sensorWritten;
    o["sensorMode"] = m_sensorMode;
    o["sensorVerifies"] = m_sensorVerifies;
    return o;
}

QStringList Controller::eraseReplies()
{
    return {"ack", "wrong", "badChecksum", "none"};
}

void Controller::startInBootloader()
{
    unplug();
    m_mode = Mode::Bootloader;
}

void Controller::vanish()
{
    unplug();
    m_mode = Mode::Off;
    ++m_resetGeneration;   // a reset under way does not bring it back
}

// Bumping the generation first stops a pending comeBack from plugging in a second time after this
// call; programming mode is cleared as on a fresh start.
bool Controller::plugBackIn(QString *error)
{
    if (m_mode == Mode::Firmware && pluggedIn())
        return true;
    ++m_resetGeneration;
    if (!plugIn(error))
        return false;
    m_mode = Mode::Firmware;
    m_programmingMode = false;
    return true;
}

// The reply starts with 0x02, followed by up to five slots from `address` on, each as a length
// byte plus at most 255 bytes. A missing slot gives a zero-length record. With five 255-byte
// slots, the sizes run 257, 513, 769, and the fourth would reach 1025, so only three records fit.
QByteArray Controller::memoryBlock(int address) const
{
    QByteArray payload(1, '\x02');
    for (int i = 0; i < slotsPerBlock; ++i) {
        const QByteArray record = memorySlots.value(address + i).left(255);
        if (payload.size() + 1 + record.size() > maxPayload)
            break;
        payload.append(char(record.size())).append(record);
    }
    return payload;
}

void Controller::storeHalfPage(const QByteArray &payload)
{
    // [half, address hi, address lo, 64 words]; each word comes odd byte first.
    const int halfOffset = payload.at(0) == '\x02' ? 64 : 0;
    // Header bytes 02 00 40 give word 0x40 + 64 = 128, byte offset 256. The loop condition makes
    // sure both bytes of each word exist.
    const int word = (quint8(payload.at(1)) << 8 | quint8(payload.at(2))) + halfOffset;
    for (int k = 0; k < 64 && 4 + 2 * k < payload.size(); ++k) {
        const int at = 2 * (word + k);
        if (at + 1 >= sensorFlash.size())
            break;
        sensorFlash[at + 1] = payload.at(3 + 2 * k);
        sensorFlash[at] = payload.at(4 + 2 * k);
    }
    m_sensorWritten = true;
}

// Expects a non-empty body: byte 0 is the code, byte 1 the subcode (-1 if absent) and byte 2 an
// argument (-1 if absent).
QByteArray Controller::answer(const QByteArray &body)
{
    const QByteArray ack(1, '\x40');
    const quint8 code = quint8(body.at(0));
    const QByteArray payload = body.mid(1);
    const int sub = payload.isEmpty() ? -1 : quint8(payload.at(0));
    const int arg = payload.size() > 1 ? quint8(payload.at(1)) : -1;

    switch (code) {
    case 0x10:
        switch (sub) {
        case 0x00: return ack;
        case 0x01: return QByteArray(1, '\x10') + m_status;
        case 0x10: return QByteArray::fromHex("10110000");
        case 0x20: return QByteArray::fromHex("1021") + tagRecords.left(maxPayload - 1);
        case 0x2F: m_eventsErased = true; return ack;
        case 0xAE: m_programmingMode = true; return ack;
        }
        return QByteArray();
    case 0x11:
        switch (sub) {
        case 0x00: m_sensorMode = QStringLiteral("programming"); return ack;
        case 0x05: m_sensorMode = QStringLiteral("updating"); return ack;
        case 0x10: m_sensorMode = QStringLiteral("normal"); return ack;
        case 0x01: case 0x02:
            if (payload.size() >= 3)
                storeHalfPage(payload);
            return ack;
        case 0x03: ++m_sensorVerifies; return QByteArray::fromHex("1104");
        }
        return QByteArray();
    case 0x12:
        // Leave once this request's handling is over, not from inside it.
        QTimer::singleShot(0, this, &Controller::enterBootloader);
        return QByteArray();
    case 0x14:
        switch (sub) {
        case 0x00: return QByteArray::fromHex("1401");
        case 0x04: return QByteArray::fromHex("1405");
        case 0x22: return QByteArray::fromHex("1423");
        case 0x02: case 0x06: return ack;
        }
        return QByteArray();
    case 0x20:
        switch (sub) {
        case 0x00: return QByteArray(1, '\x20') + sensorStatus;
        case 0x24: return QByteArray::fromHex("2025");
        case 0x08: if (arg >= 0) m_status[28] = char(arg); return ack;
        case 0x0A: if (arg >= 0 && arg < 8) m_status[20 + arg] = '\0'; return ack;
        // The six time bytes follow the subcode, so the payload needs at least seven bytes.
        case 0x0F: if (payload.size() >= 7) m_timeBytes = payload.mid(1, 6); return ack;
        case -1: return QByteArray();
        }
        // Subcodes not listed, up to 0x23, are acknowledged; higher ones get no answer.
        return sub <= 0x23 ? ack : QByteArray();
    case 0x2A:
        if (sub == 0x00 && payload.size() >= 4) {
            const int address = quint8(payload[1]) << 16 | quint8(payload[2]) << 8 | quint8(payload[3]);
            return QByteArray(1, '\x2A') + memoryBlock(address);
        }
        if (sub == 0x08) {
            m_memoryErased = true;
            memorySlots.clear();
            QByteArray completion;
            // The completion depends on memoryEraseReply. "none" or any other value sends nothing,
            // and a negative memoryEraseAckMs also suppresses it. The completion goes out later
            // through send(), while the request itself gets no direct reply.
            if (memoryEraseReply == "ack")
                completion = wire::frame(0x40, QByteArray());
            else if (memoryEraseReply == "wrong")
                completion = wire::frame(0x41, QByteArray());
            else if (memoryEraseReply == "badChecksum")
                completion = wire::frame(0x40, QByteArray(), 1);
            if (memoryEraseAckMs >= 0 && !completion.isEmpty())
                QTimer::singleShot(memoryEraseAckMs, this, [this, completion] { send(completion); });
        }
        return QByteArray();
    }
    return QByteArray();   // 0x13, 0x18 and anything unknown: no answer
}

void Controller::enterBootloader()
{
    // Only a controller running firmware can enter the bootloader; with noBootloader set it simply
    // goes off.
    if (m_mode != Mode::Firmware)
        return;
    unplug();
    m_programmingMode = false;
    m_mode = noBootloader ? Mode::Off : Mode::Bootloader;
}

void Controller::eraseFlash()
{
    flash.fill(char(0xFF));
}

void Controller::reset()
{
    unplug();
    m_mode = Mode::Off;
    if (noReturn)
        return;
    // The lambda checks that no later reset, vanish or plugBackIn has happened before it brings
    // the port back.
    const quint64 generation = ++m_resetGeneration;
    QTimer::singleShot(resetMs, this, [this, generation] {
        if (generation == m_resetGeneration)
            comeBack();
    });
}

void Controller::comeBack()
{
    QString error;
    // If plugging in fails, the controller stays Off and the error is only reported on stderr.
    if (!plugIn(&error)) {
        fprintf(stderr, "zavsim: COM%d does not come back: %s\n", port(), qPrintable(error));
        return;
    }
    m_mode = Mode::Firmware;
}
