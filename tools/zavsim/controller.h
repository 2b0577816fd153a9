// The USB controller: answers the command set from its status, tag list, memory module
// and the sensor it reaches; enterBootloader takes it off its COM port into the bootloader,
// where only the dfu side reaches it, and a reset brings the firmware back.
#pragma once

#include "device.h"

#include <QMap>

class Controller : public Device
{
    Q_OBJECT
public:
    enum class Mode { Firmware, Bootloader, Off };

    Controller(const QString &comDir, int port, const QByteArray &status, QObject *parent = nullptr);
    QString kind() const override { return QStringLiteral("controller"); }
    QJsonObject state() const override;

    static QByteArray makeStatus(const QByteArray &controllerId, const QByteArray &deviceId,
                                 int firmwareVersion, const QByteArray &pairings, int zigbeeChannel);
    static QByteArray makeSensorStatus(const QByteArray &sensorId, int firmwareVersion);

    Mode mode() const { return m_mode; }
    QString modeName() const;
    void startInBootloader();
    void vanish() override;
    bool plugBackIn(QString *error) override;

    // Faults shared by every controller of the simulator.
    bool noBootloader = false;
    bool noReturn = false;

    // Bootloader side.
    QByteArray flash;   // 64 KiB, 0xFF where unwritten
    bool flashWritten = false;
    void eraseFlash();
    void reset();       // leaves the bootloader; the port comes back after resetMs

    static constexpr int flashSize = 64 * 1024;
    static constexpr int sensorFlashSize = 128 * 1024;
    static constexpr int resetMs = 300;

    // What the tests set up.
    QByteArray sensorStatus;               // 19 bytes
    QMap<int, QByteArray> memorySlots;     // slot address -> record bytes
    QByteArray tagRecords;                 // 7 bytes per tag
    int memoryEraseAckMs = 1000;           // < 0: the erase never completes
    QString memoryEraseReply = QStringLiteral("ack");   // what completes it, see eraseReplies()
    static QStringList eraseReplies();     // ack, wrong (dataCode 0x41), badChecksum (an ACK), none
    QByteArray sensorFlash;                // what the half pages wrote, 0xFF elsewhere

protected:
    QByteArray answer(const QByteArray &body) override;

private:
    QByteArray memoryBlock(int address) const;
    void storeHalfPage(const QByteArray &payload);
    void enterBootloader();
    void comeBack();

    QByteArray m_status;
    Mode m_mode = Mode::Firmware;
    QByteArray m_timeBytes;   // empty until the clock is set
    bool m_eventsErased = false;
    bool m_programmingMode = false;
    bool m_memoryErased = false;
    bool m_sensorWritten = false;
    QString m_sensorMode = QStringLiteral("normal");   // normal, programming, updating
    int m_sensorVerifies = 0;
    quint64 m_resetGeneration = 0;
};
