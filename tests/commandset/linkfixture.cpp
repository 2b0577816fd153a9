/*
 * Sets up the link the command tests run on. The constructor takes the temporary directory, starts
 * the simulator in it, adds the controller on controllerPort and opens COM1; it stops at the first
 * step that fails, leaving the reason in m_error and ready() false. The free functions build reply
 * rules: "reply" answers with a dataCode and payload, "raw" sends bytes as given, and "none" sends
 * nothing.
 */
#include "linkfixture.h"
#include "devicelink/commands.h"
#include "tools/zavsim/wireframe.h"

LinkFixture::LinkFixture(const ControllerConfig &config)
    : m_sim(m_dir.path())
{
    if (!m_dir.isValid()) {
        m_error = "no temporary directory";
        return;
    }
    if (!m_sim.start()) {
        m_error = "simulator did not start";
        return;
    }
    if (!m_sim.addController(controllerPort, config)) {
        m_error = "no controller";
        return;
    }
    // Set before openPort so that any of its failed steps leaves this reason; it is cleared only
    // once the port is open.
    m_error = "port set-up failed";
    m_ready = openPort();
    if (m_ready)
        m_error = "";
}

bool LinkFixture::reopen()
{
    if (m_port != INVALID_HANDLE_VALUE)
        CloseHandle(m_port);
    m_port = INVALID_HANDLE_VALUE;
    return openPort();
}

bool LinkFixture::openPort()
{
    // Share mode 0 opens COM1 exclusively, which is why reopen closes the old handle before it
    // opens again.
    m_port = CreateFileA("\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    if (m_port == INVALID_HANDLE_VALUE)
        return false;
    DCB dcb = {};
    COMMTIMEOUTS timeouts = {};
    if (!GetCommState(m_port, &dcb))
        return false;
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!SetCommState(m_port, &dcb) || !GetCommTimeouts(m_port, &timeouts))
        return false;
    // The fields are read interval, read per-byte, read constant, write per-byte and write
    // constant, so a 10-byte read may wait up to 25 + 10 × 25 = 275 ms.
    timeouts = {25, 25, 25, 25, 25};
    if (!SetCommTimeouts(m_port, &timeouts))
        return false;
    PurgeComm(m_port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    return true;
}

LinkFixture::~LinkFixture()
{
    if (m_port != INVALID_HANDLE_VALUE)
        CloseHandle(m_port);
}

bool linkWorks()
{
    LinkFixture link;
    Packet status = {};
    return link.ready() && getControllerStatus(link.port(), &status) == 0;
}

QByteArray frameOf(const QByteArray &body)
{
    return wire::frame(body);
}

ReplyRule replyRule(const QByteArray &request, int dataCode, const QByteArray &payload, int occurrence)
{
    ReplyRule rule;
    rule.request = request;
    rule.action = QStringLiteral("reply");
    rule.dataCode = dataCode;
    rule.payload = payload;
    rule.occurrence = occurrence;
    return rule;
}

ReplyRule rawRule(const QByteArray &request, const QByteArray &bytes, int occurrence)
{
    ReplyRule rule;
    rule.request = request;
    rule.action = QStringLiteral("raw");
    rule.bytes = bytes;
    rule.occurrence = occurrence;
    return rule;
}

ReplyRule silentRule(const QByteArray &request, int occurrence)
{
    ReplyRule rule;
    rule.request = request;
    rule.action = QStringLiteral("none");
    rule.occurrence = occurrence;
    return rule;
}
