/*
 * Watches, through an application-wide event filter, every non-spontaneous show and hide of a
 * QMessageBox. Each showing is recorded with its texts, its buttons and the log's line count at
 * that moment. A box with buttons is answered from the queue of steps that answer() fills. The
 * answer is given from a timer rather than inside the show event, and answerActive retries until
 * the box is the active modal widget. story() later merges the recorded showings into the log text
 * by their line counts.
 */
#include "tests/common/boxdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {
// Delay before each answer attempt and between retries; with maxTries a box has roughly 100 × 20
// ms = 2 s to become the active modal widget.
const int answerDelayMs = 20;
const int maxTries = 100;

// Yes, No and Cancel get fixed names, custom buttons their text, other standard buttons their enum
// number; sorting makes the list independent of the order the buttons were added.
QStringList buttonNames(QMessageBox *box)
{
    QStringList out;
    for (QAbstractButton *button : box->buttons()) {
        switch (box->standardButton(button)) {
        case QMessageBox::NoButton: out << button->text(); break;
        case QMessageBox::Yes: out << QStringLiteral("Yes"); break;
        case QMessageBox::No: out << QStringLiteral("No"); break;
        case QMessageBox::Cancel: out << QStringLiteral("Cancel"); break;
        default: out << QStringLiteral("standard %1").arg(int(box->standardButton(button))); break;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}
}   // namespace

BoxDriver::BoxDriver(QPlainTextEdit *log, QObject *parent) : QObject(parent), m_log(log)
{
    // Installed on the application, so boxes created anywhere, static QMessageBox helpers
    // included, reach eventFilter while this object lives.
    qApp->installEventFilter(this);
}

BoxDriver::~BoxDriver()
{
    qApp->removeEventFilter(this);
}

void BoxDriver::answer(Answer answer, std::function<void()> before)
{
    m_answers.append(Step{answer, std::move(before)});
}

QString BoxDriver::answerName(Answer answer)
{
    static const char *const names[] = {"Yes", "No", "Done", "Cancel", "Escape", "Close"};
    // The array follows the Answer enum's order, so the enum value is the index.
    return QString::fromLatin1(names[answer]);
}

int BoxDriver::logLines() const
{
    // An empty or deleted log counts 0 lines; otherwise lines are counted by splitting on '\n', so
    // "a\nb" gives 2.
    if (!m_log || m_log->toPlainText().isEmpty())
        return 0;
    return m_log->toPlainText().split(QLatin1Char('\n')).size();
}

QStringList BoxDriver::story() const
{
    QStringList lines;
    if (m_log && !m_log->toPlainText().isEmpty())
        lines = m_log->toPlainText().split(QLatin1Char('\n'));
    // (position, order of the event, text); a hide at the same position follows its show.
    struct Mark { int at; int order; QString text; };
    QList<Mark> marks;
    for (int i = 0; i < m_showings.size(); ++i) {
        const Showing &s = m_showings.at(i);
        // Showing i gets order 2i and its hide 2i+1, so at an equal position marks keep the
        // recorded order and a hide follows its own show: a box shown and hidden at 3 lines yields
        // "[t]" then "[hidden t]" after the third line.
        marks.append({s.linesBefore, 2 * i, QLatin1Char('[') + s.title + QLatin1Char(']')});
        // Only boxes without buttons get a hide mark, and only once they have been hidden.
        if (s.buttons.isEmpty() && s.linesAtHide >= 0)
            marks.append({s.linesAtHide, 2 * i + 1, QStringLiteral("[hidden ") + s.title + QLatin1Char(']')});
    }
    std::stable_sort(marks.begin(), marks.end(), [](const Mark &a, const Mark &b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    QStringList out;
    int next = 0;
    for (const Mark &m : marks) {
        // Log lines are copied up to the mark's position; a position past the log's end just
        // appends the mark.
        while (next < m.at && next < lines.size())
            out << lines.at(next++);
        out << m.text;
    }
    while (next < lines.size())
        out << lines.at(next++);
    return out;
}

bool BoxDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
        return false;
    auto *box = qobject_cast<QMessageBox *>(watched);
    // Spontaneous events come from the window system, not from the program showing or hiding the
    // box.
    if (!box || event->spontaneous())
        return false;

    if (event->type() == QEvent::Hide) {
        // Searches backwards for this box's latest record still marked as shown, so a box shown
        // twice gets each hide on its own showing.
        for (int i = m_showings.size() - 1; i >= 0; --i) {
            if (m_shownBoxes.at(i) == box && m_showings.at(i).linesAtHide < 0) {
                m_showings[i].linesAtHide = logLines();
                break;
            }
        }
        return false;
    }

    Showing s;
    s.title = box->windowTitle();
    s.text = box->text();
    s.informativeText = box->informativeText();
    s.buttons = buttonNames(box);
    s.linesBefore = logLines();
    m_showings.append(s);
    m_shownBoxes.append(box);
    // Boxes without buttons, such as a progress box, are left alone; the others are answered later
    // from the event loop, once the box can be found as the active modal widget.
    if (!s.buttons.isEmpty())
        QTimer::singleShot(answerDelayMs, this, [this] { answerActive(0); });
    return false;
}

void BoxDriver::answerActive(int tries)
{
    // The box answered is whatever is the active modal widget now, which is the newly shown box
    // when one box is up at a time.
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
        if (tries < maxTries)
            QTimer::singleShot(answerDelayMs, this, [this, tries] { answerActive(tries + 1); });
        else
            m_problems << QStringLiteral("a box was shown but never became the active modal box");
        return;
    }
    // With no step queued, this default Escape dismisses the box and the shortage becomes a
    // problem, so the test fails instead of hanging.
    Step step{Escape, {}};
    if (m_answers.isEmpty())
        m_problems << QStringLiteral("no answer left for the box \"%1\"").arg(box->text());
    else
        step = m_answers.takeFirst();
    if (step.before)
        step.before();

    QAbstractButton *button = nullptr;
    switch (step.answer) {
    case Yes: button = box->button(QMessageBox::Yes); break;
    case No: button = box->button(QMessageBox::No); break;
    case Cancel: button = box->button(QMessageBox::Cancel); break;
    // Done is a custom button found by its text; if several match, the last one wins.
    case Done:
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == QLatin1String("Done"))
                button = b;
        }
        break;
    case Escape:
        QTest::keyClick(box, Qt::Key_Escape);
        return;
    case Close:
        box->close();
        return;
    }
    // A missing button is recorded and the box escaped, so the run carries on to its end.
    if (!button) {
        m_problems << QStringLiteral("the box \"%1\" has no button %2")
                          .arg(box->text(), answerName(step.answer));
        QTest::keyClick(box, Qt::Key_Escape);
        return;
    }
    button->click();
}
