// Pieces that every updater's end-to-end fixture shares: comparing two line lists in full,
// a reply rule by its request, and what a finished run must not leave behind.
#pragma once

#include <QDebug>
#include <QStringList>
#include <QTest>

#include "tests/common/simclient.h"

class BoxDriver;
class QPlainTextEdit;

namespace e2echeck {

// A reply rule on the controller for requests starting with `requestHex`.
ReplyRule rule(const char *requestHex, const char *action, int occurrence = 0, int dataCode = 0x40);

// The log's lines as the procedure wrote them; none for an empty log.
QStringList logLines(const QPlainTextEdit *log);

// What the boxes left: a problem of the driver, answers not asked for, a message box alive.
QStringList boxLeftovers(const BoxDriver &boxes);

// The simulator's ports COM1..COM`lastPort` that something still holds.
QStringList heldPorts(const Simulator &sim, int lastPort);

}   // namespace e2echeck

// Compares two line lists and on a difference prints both in full.
#define E2E_COMPARE_LINES(actual, expected)                                                  \
    do {                                                                                     \
        const QStringList a_ = (actual);                                                     \
        const QStringList e_ = (expected);                                                   \
        if (a_ != e_) {                                                                      \
            qWarning().noquote() << "actual:\n  " + a_.join(QStringLiteral("\n  "))          \
                                 << "\nexpected:\n  " + e_.join(QStringLiteral("\n  "));     \
        }                                                                                    \
        QCOMPARE(a_, e_);                                                                    \
    } while (false)
