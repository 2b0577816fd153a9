// Answers the update's message boxes the way a test asks and records every showing.
//
// Each showing of a QMessageBox (exec() or setVisible(true)) is recorded with its texts,
// its buttons and the number of log lines written before it. A box with buttons gets the
// next answer from the queue: a timer finds the active modal box and clicks the button,
// presses Escape or closes the box. A box with no answer left is escaped and noted as a
// problem, so a wrong road ends the run instead of hanging the test.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QMessageBox;
class QPlainTextEdit;

class BoxDriver : public QObject
{
    Q_OBJECT
public:
    enum Answer { Yes, No, Done, Cancel, Escape, Close };

    struct Showing {
        QString title;
        QString text;
        QString informativeText;
        QStringList buttons;   // standard buttons by name ("Yes", "Cancel"), others by text; sorted
        int linesBefore = 0;   // log lines written when it appeared
        int linesAtHide = -1;  // log lines written when it was hidden; -1 while shown
    };

    explicit BoxDriver(QPlainTextEdit *log, QObject *parent = nullptr);
    ~BoxDriver() override;

    // `before` runs just before the answer is given (e.g. plug a controller in, then Done).
    void answer(Answer answer, std::function<void()> before = {});

    QList<Showing> showings() const { return m_showings; }
    QStringList problems() const { return m_problems; }
    int answersLeft() const { return m_answers.size(); }

    // The log with every showing put in at its place as "[title]", and every hide of a
    // box without buttons (the progress box) as "[hidden title]".
    QStringList story() const;

    static QString answerName(Answer answer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Step {
        Answer answer;
        std::function<void()> before;
    };
    void answerActive(int tries);
    int logLines() const;

    QPointer<QPlainTextEdit> m_log;
    QList<Step> m_answers;
    QList<Showing> m_showings;
    QList<QPointer<QMessageBox>> m_shownBoxes;   // parallel to m_showings
    QStringList m_problems;
};
