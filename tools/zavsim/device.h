// A simulated serial device on one COM port: it finds frames in what the client writes,
// keeps them in its transcript and answers them, subject to the reply rules of a test.
#pragma once

#include "framereader.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class PtyPort;

struct ReplyRule {
    QByteArray request;   // prefix of dataCode + payload
    QString action;       // none, reply, raw, badChecksum, dataCode, stray, delay, unplug
    int dataCode = 0x40;
    QByteArray payload;
    QByteArray bytes;
    int ms = 0;
    int occurrence = 0;   // 0: every match; k: the k-th match only
    int count = 1;        // with occurrence k: the matches k .. k + count - 1
    int matches = 0;
};

class Device : public QObject
{
    Q_OBJECT
public:
    Device(const QString &comDir, int port, QObject *parent = nullptr);
    ~Device() override;

    virtual QString kind() const = 0;
    virtual QJsonObject state() const;

    bool plugIn(QString *error);   // the COM port appears
    void unplug();                 // the COM port disappears; the client's reads fail
    bool pluggedIn() const;
    int port() const { return m_portNumber; }

    QList<QByteArray> transcript() const { return m_transcript; }
    void clearTranscript() { m_transcript.clear(); }
    static QStringList knownActions();
    void addRule(const ReplyRule &rule) { m_rules.append(rule); }
    void clearRules() { m_rules.clear(); }

protected:
    // Every byte as it arrives, before frames are found.
    virtual void bytesArrived(const QByteArray &) {}
    // The device's own answer to a request (dataCode + payload), or a null array for none.
    // State changes of the request belong here too.
    virtual QByteArray answer(const QByteArray &) { return QByteArray(); }
    void send(const QByteArray &bytes);
    PtyPort *pty() const { return m_pty; }

private:
    void frameReceived(const QByteArray &frame);
    ReplyRule *ruleFor(const QByteArray &body);

    int m_portNumber;
    PtyPort *m_pty;
    FrameReader m_reader;
    QList<QByteArray> m_transcript;
    QList<ReplyRule> m_rules;
};
