/*
 * Shared helpers for end-to-end fixtures: they build a ReplyRule from hex text and split the log
 * into lines. They also collect what a finished run left behind: driver problems, unused answers,
 * live message boxes and simulator ports still held.
 */
#include "e2echeck.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "tests/common/boxdriver.h"

namespace e2echeck {

ReplyRule rule(const char *requestHex, const char *action, int occurrence, int dataCode)
{
    // Fields not set here keep their defaults: no payload or bytes, ms 0 and times 0.
    ReplyRule r;
    r.request = QByteArray::fromHex(requestHex);
    r.action = QString::fromLatin1(action);
    r.occurrence = occurrence;
    r.dataCode = dataCode;
    return r;
}

QStringList logLines(const QPlainTextEdit *log)
{
    const QString text = log->toPlainText();
    // An empty log gives no lines rather than one empty line.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QStringList boxLeftovers(const BoxDriver &boxes)
{
    QStringList out = boxes.problems();
    if (boxes.answersLeft() > 0)
        out << QStringLiteral("%1 answers were not asked for").arg(boxes.answersLeft());
    // Each QMessageBox still among the top-level widgets adds one entry, hidden or not.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox *>(w))
            out << QStringLiteral("a message box outlived the run");
    }
    return out;
}

QStringList heldPorts(const Simulator &sim, int lastPort)
{
    QStringList out;
    for (int port = 1; port <= lastPort; ++port) {
        // A port counts only when the simulator created its file and it cannot be opened
        // exclusively now.
        if (!portFree(port) && QFile::exists(sim.comDir() + QStringLiteral("/COM%1").arg(port)))
            out << QStringLiteral("COM%1 is still held").arg(port);
    }
    return out;
}

}   // namespace e2echeck
