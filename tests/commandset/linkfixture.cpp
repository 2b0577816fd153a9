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
    m_error = "port set-up failed";
    m_port = CreateFileA("\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    if (m_port == INVALID_HANDLE_VALUE)
        return;
    DCB dcb = {};
    COMMTIMEOUTS timeouts = {};
    if (!GetCommState(m_port, &dcb))
        return;
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!SetCommState(m_port, &dcb) || !GetCommTimeouts(m_port, &timeouts))
        return;
    timeouts = {25, 25, 25, 25, 25};
    if (!SetCommTimeouts(m_port, &timeouts))
        return;
    PurgeComm(m_port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    m_error = "";
    m_ready = true;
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
