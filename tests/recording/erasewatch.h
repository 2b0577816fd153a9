// Watches the erase's box while eraseMemoryModule runs: BoxDriver records its showing, and a
// timer, which fires when the routine processes events (once a wait), notes each new
// informative text with the time it was first seen and can try to close the box.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "tests/common/boxdriver.h"

class EraseWatch
{
public:
    struct Text {
        qint64 ms;       // since the watch started
        QString text;
    };

    explicit EraseWatch(bool tryToClose = false) : m_tryToClose(tryToClose)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
        m_clock.start();
    }
    ~EraseWatch() { m_timer.stop(); }

    BoxDriver &driver() { return m_driver; }
    const QList<Text> &texts() const { return m_texts; }
    bool closeTried() const { return m_closeTried; }
    bool shownAfterClose() const { return m_shownAfterClose; }
    bool parentless() const { return m_parentless; }
    qint64 elapsed() const { return m_clock.elapsed(); }
    bool boxGone() const
    {
        if (!m_box.isNull())
            return false;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox *>(w))
                return false;
        }
        return true;
    }
    // The seconds of every "Time elapsed: N seconds" seen, or -1 for a text of another form.
    QList<int> seconds() const
    {
        static const QRegularExpression form(QStringLiteral("^Time elapsed: (-?[0-9]+) seconds$"));
        QList<int> out;
        for (const Text &t : m_texts) {
            const QRegularExpressionMatch m = form.match(t.text);
            out << (m.hasMatch() ? m.captured(1).toInt() : -1);
        }
        return out;
    }

private:
    void look()
    {
        QMessageBox *box = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *b = qobject_cast<QMessageBox *>(w);
            if (b && b->isVisible() && b->windowTitle() == QLatin1String("Erase Memory Module"))
                box = b;
        }
        if (!box)
            return;
        m_box = box;
        m_parentless = box->parentWidget() == nullptr;
        if (m_texts.isEmpty() || m_texts.last().text != box->informativeText())
            m_texts.append({m_clock.elapsed(), box->informativeText()});
        if (m_tryToClose && !m_closeTried) {
            m_closeTried = true;
            box->close();
            QTest::keyClick(box, Qt::Key_Escape);
            if (box->windowHandle())
                box->windowHandle()->close();
            m_shownAfterClose = box->isVisible();
        }
    }

    bool m_tryToClose;
    BoxDriver m_driver{nullptr};
    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QMessageBox> m_box;
    QList<Text> m_texts;
    bool m_closeTried = false;
    bool m_shownAfterClose = false;
    bool m_parentless = false;
};
