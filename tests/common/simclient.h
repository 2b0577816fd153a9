// Test-side handle on one device simulator process (tools/zavsim).
//
// Each test makes a QTemporaryDir, starts a Simulator in it and points ZAV_COM_DIR at
// comDir() (done by start()), so the serial layer opens the simulator's pseudo-terminals
// as COM ports. The simulator dies with the object.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

class QLocalSocket;

struct ControllerConfig {
    QString deviceId = QStringLiteral("REZUDU");   // "REVEDA" for the second product
    QByteArray controllerId = QByteArray::fromHex("0102030405");   // 5 bytes
    int firmwareVersion = 88;
    int zigbeeChannel = 15;
    QByteArray pairings = QByteArray(8, '\0');      // 8 sensor ids
    QByteArray status;   // when not empty: the whole 127-byte status, overriding the fields above
};

// A reply rule for requests whose dataCode+payload start with `request` (hex bytes).
// occurrence: 0 = every matching request, k = only the k-th matching request (1-based);
// times > 0: the rule takes `times` matches in a row, from the occurrence-th (or the first) on.
// The programs' receive attempt on a silent line lasts about a second (20 one-byte reads of
// 50 ms), so "delay" holds a reply back for a number of attempts of one request.
struct ReplyRule {
    QByteArray request;         // e.g. QByteArray::fromHex("1001")
    QString action;             // "none" (withhold), "reply" (dataCode+payload below),
                                // "raw" (send `bytes` as they are), "badChecksum",
                                // "dataCode" (normal reply with dataCode below),
                                // "stray" (send `bytes` before the normal reply),
                                // "delay" (normal reply after `ms`),
                                // "unplug" (no reply: the device is pulled out `ms` after the request)
    int dataCode = 0x40;
    QByteArray payload;
    QByteArray bytes;
    int ms = 0;
    int occurrence = 0;
    int times = 0;
};

class Simulator
{
public:
    explicit Simulator(const QString &workDir);   // the COM folder is workDir + "/com"
    ~Simulator();

    bool start();                                  // starts zavsim, waits until it listens
    QString comDir() const;
    qint64 processId() const;                      // of the zavsim process

    // Devices on COM numbers.
    bool addController(int port, const ControllerConfig &config = ControllerConfig());
    bool addDevice(int port, const QString &kind); // "echo", "silent", "noise"
    bool addRule(int port, const ReplyRule &rule);

    // What the device on `port` received: every complete frame (sync to checksum) in order,
    // as raw bytes; for a byte-wise request the bytes are joined into one frame.
    QList<QByteArray> transcript(int port);
    // When each of those frames was complete, in ms on the monotonic clock (steady_clock).
    QList<qint64> transcriptTimes(int port);
    void clearTranscript(int port);

    // Controller and bootloader side.
    QString controllerMode();                      // "firmware", "bootloader" or "off"
    QByteArray flashImage();                       // 64 KiB of flash as the last flash left it (0xFF where unwritten)
    bool flashWritten();                           // a flash run stored an image since start
    QList<QStringList> dfuRuns();                  // argument lists of the stand-in's runs, in order
    QList<qint64> dfuRunTimes();                   // when each run reached the simulator, monotonic ms
    // Fault of the stand-in dfu-programmer for the k-th run of `command` ("get", "erase",
    // "flash", "reset"; occurrence 0 = every run): "hang" (sleep `ms`, default 40 s),
    // "exit" (exit `code` after the normal work), "output" (print `text`, exit `code`),
    // "unplug" (the normal work, then the controller is pulled out: gone from the bootloader).
    bool addDfuFault(const QString &command, const QString &action, int occurrence = 0,
                     int code = 1, const QString &text = QString(), int ms = 40000);
    // "noBootloader": enterBootloader drops the controller off its port but it never shows
    // in the bootloader; "noReturn": a reset leaves the bootloader but the firmware never
    // comes back; "startInBootloader": the controller starts in its bootloader.
    bool setControllerFault(const QString &fault);

    // The stand-in dfu-programmer as ./dfu-programmer.exe in `dir`.
    static bool installDfuStandin(const QString &dir);
    // Debian's dfu-programmer as ./dfu-programmer.exe in `dir`.
    static bool installRealDfuProgrammer(const QString &dir);

    // Raw control call: one JSON request, one JSON answer.
    QJsonObject call(const QJsonObject &request);

    // More of the same, as shortcuts of call().
    QJsonObject state(int port = 0);               // the device on `port`; 0: the first controller
    bool clearRules(int port);
    // The device on `port` pulled out (its COM port vanishes; a controller leaves its
    // bootloader too) and put back (a controller comes back in its firmware).
    bool unplug(int port);
    bool plugIn(int port);
    // The sensor the controller reaches: identity (5 bytes) and version, or a whole 19-byte status.
    bool setSensor(int port, const QByteArray &sensorId, int firmwareVersion,
                   const QByteArray &status = QByteArray());
    QByteArray sensorFlash(int port = 0);         // 128 KiB as the half pages wrote it, 0xFF elsewhere
    // `length` bytes of it from byte `address`: word w's low byte is at 2w, its high byte at 2w + 1.
    QByteArray sensorFlash(int port, int address, int length);
    // The sensor's side of the programming requests: "normal", "programming" (after
    // startSensorProgramming), "updating" (after startUpdate); exitProgrammingMode: "normal".
    QString sensorMode(int port = 0);
    // Memory module: records for the slots from `address` on; eraseAckMs < 0: an erase never completes.
    bool setMemory(int port, int address, const QList<QByteArray> &slotRecords, int eraseAckMs = 1000);
    bool setTags(int port, const QByteArray &records);   // 7 bytes per tag
    // How an erase completes, `ackMs` after its request (< 0: never): "ack", "wrong" (a frame
    // of dataCode 0x41), "badChecksum" (an ACK whose checksum is off by one) or "none".
    bool setMemoryErase(int port, int ackMs, const QString &reply = QStringLiteral("ack"));

private:
    QString m_workDir;
    QProcess m_process;
    QLocalSocket *m_socket = nullptr;
};

// True when COM port n can be opened exclusively right now, i.e. nobody holds it.
bool portFree(int n);
