// The simulator's control socket DIR/zavsim.sock: one JSON object per line in, one JSON
// answer per line out. Tests set up devices and read back what happened; the stand-in
// dfu-programmer asks here what to do ({"op":"dfu"}).
//
// Answers are {"ok":true,...} or {"ok":false,"error":"..."}; bytes travel as hex strings;
// times are milliseconds on the monotonic clock (steady_clock), as the tests read it.
// "port" 0 or missing means the first controller added.
//   ping
//   addController port [deviceId controllerId firmwareVersion zigbeeChannel pairings | status]
//   addDevice port kind(controller|echo|silent|noise)
//   addRule port request action [dataCode payload bytes ms occurrence times];  clearRules port
//   transcript port -> frames[], times[];  clearTranscript port;  state port -> mode, channel, ticks, sensorMode, ...
//   sensor port [sensorId firmwareVersion | status];  sensorFlash port [address length] -> flash
//   memory port [clear address slots[] eraseAckMs eraseReply(ack|wrong|badChecksum|none)]
//   tags port records
//   flashImage [port] -> flash, written;  flashWritten [port] -> written
//   setControllerFault fault(noBootloader|noReturn|startInBootloader|none)
//   addDfuFault command action(hang|exit|output) [occurrence code text ms]
//   dfuRuns -> runs[][], times[];  dfu args[] [file] -> stdout, stderr, code [, hang]
// The simulator exits when the last control client (any client but the stand-in) is gone.
#pragma once

#include "dfuside.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTimer>

class Controller;
class Device;
class QLocalServer;
class QLocalSocket;

class ControlServer : public QObject
{
    Q_OBJECT
public:
    explicit ControlServer(const QString &comDir, QObject *parent = nullptr);
    ~ControlServer() override;
    bool listen(QString *error);

    QJsonObject handle(const QJsonObject &request, bool *isDfu);

signals:
    void lastControlClientGone();

private:
    void newConnection();
    void readClient(QLocalSocket *socket);
    void clientGone(QLocalSocket *socket);

    Device *deviceAt(const QJsonObject &request, QString *error);
    Controller *controllerAt(const QJsonObject &request, QString *error);
    QList<Controller *> controllers() const;
    QJsonObject addDevice(const QJsonObject &request);
    QJsonObject addRule(const QJsonObject &request);
    QJsonObject setControllerFault(const QString &fault);

    QString m_comDir;
    QLocalServer *m_server;
    QMap<int, Device *> m_devices;
    QList<int> m_order;   // ports in the order devices were added
    QSet<QLocalSocket *> m_controlClients;
    DfuSide m_dfu;
    bool m_noBootloader = false;
    bool m_noReturn = false;
    bool m_startInBootloader = false;
    QTimer m_goneGrace;
};
