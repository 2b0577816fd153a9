// One simulator with a controller on COM1, in a temporary directory of its own, and the
// port opened with the device link's settings (115200 8N1, every time-out 25 ms).
#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include "platform/winserial.h"
#include "tests/common/simclient.h"

constexpr int controllerPort = 1;

class LinkFixture
{
public:
    explicit LinkFixture(const ControllerConfig &config = ControllerConfig());
    ~LinkFixture();

    bool ready() const { return m_ready; }
    const char *error() const { return m_error; }
    HANDLE *port() { return &m_port; }
    // Closes the port and opens it afresh, as a program does once an unplugged device is back.
    bool reopen();
    Simulator &sim() { return m_sim; }

    bool addRule(const ReplyRule &rule) { return m_sim.addRule(controllerPort, rule); }
    QList<QByteArray> transcript() { return m_sim.transcript(controllerPort); }

private:
    bool openPort();
    QTemporaryDir m_dir;
    Simulator m_sim;
    HANDLE m_port = INVALID_HANDLE_VALUE;
    bool m_ready = false;
    const char *m_error = "";
};

// One status request on a fresh fixture. When it fails, the link and the simulator do not
// understand each other and every case would only sit out its waits: a test program checks
// this first, in initTestCase, whose failure ends the program at once.
bool linkWorks();

// The wire frame of dataCode + payload, as the simulator's transcript holds it.
QByteArray frameOf(const QByteArray &body);

ReplyRule replyRule(const QByteArray &request, int dataCode, const QByteArray &payload,
                    int occurrence = 0);
ReplyRule rawRule(const QByteArray &request, const QByteArray &bytes, int occurrence = 0);
ReplyRule silentRule(const QByteArray &request, int occurrence = 0);
