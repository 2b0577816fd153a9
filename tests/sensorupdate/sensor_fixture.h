// One end-to-end run of the sensor update: a fresh working directory with its own simulator
// and its own temporary directory for the image file, the real window, the start button
// pressed and the boxes answered.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "sensorupdate/mainwindow.h"
#include "tests/common/boxdriver.h"
#include "tests/common/e2echeck.h"
#include "tests/common/simclient.h"

class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace sensore2e {

// Lines of the log, as the procedure writes them.
extern const char *const found;          // ">> ZID Controller found."
extern const char *const notPerformed;   // "Update not performed."
extern const char *const terminated;     // ">> Update process terminated."
extern const char *const confirmation;   // "[CONFIRMATION]"
extern const char *const progress;       // "[ZID Sensor Firmware Update]"
extern const char *const progressHidden; // "[hidden ZID Sensor Firmware Update]"

// Up to the confirmation, for a sensor with `version`.
QStringList foundAndRead(int version = 77);
// `count` lines of ".".
QStringList dots(int count);

// Requests as dataCode + payload in hex; a half page as its first four bytes ("11010080"),
// the clock setting as "200f".
QStringList requests(const QList<QByteArray> &frames);
// What a run sends from the scan on, when the image has `pages` pages and `verifies`
// blocks are asked for; `withExit` adds the exit request.
QStringList updateRequests(int pages, int verifies, bool withExit = true);
// The controller set-up that follows every run in which a controller answers.
QStringList setupRequests();
// The first requests of a run, up to and including the sensor status (asked `statusAsks` times).
QStringList statusRequests(int statusAsks = 1);

// Half pages of pages first..first+count-1, and verify requests of blocks first..first+count-1.
QStringList pageRequests(int first, int count);
QStringList verifyRequests(int first, int count);
// The requests of stage D that reach the sensor: enter, start programming, start the update.
QStringList programmingRequests();

// The log after the confirmation, by outcome; `dotLines` "." lines before the error.
QStringList failedStart();                        // failure (1)
QStringList failedPage(int dotLines = 0);         // failure (2)
QStringList failedVerify(int dotLines = 0);       // failure (3)
QStringList exitRefused(int dotLines = 0);
QStringList succeeded(int dotLines = 0);

// A run answered Yes with `rules` on the controller. Its log after the confirmation must be
// `storyTail`, and its requests after the sensor status, up to the set-up, `requestsTail`;
// the progress box, in the stages that these reach, must carry its title and informative
// text; the run's watch must have seen `imageFiles` image files open.
void checkRun(const QList<ReplyRule> &rules, const QStringList &storyTail,
              const QStringList &requestsTail, int imageFiles = 1);

// A reply rule on the controller for requests starting with `requestHex`.
using e2echeck::rule;
// `count` frames with a wrong checksum ahead of the normal reply: `count` failed attempts.
ReplyRule garbledFirst(const char *requestHex, int count, int occurrence = 0);

// The data of an image text placed by the records' order, as the reader places its words:
// the flash that a run writes, 0xFF past it.
QByteArray flashFromText(const QString &text, int size);

// The files under `dir` that this process holds open.
QStringList filesOpenIn(const QString &dir);

// The progress box's text at every event processing of a run while it is shown, and its
// text when it is hidden. Beside them, its title and informative text in each stage, as
// "[title] stage text informative text", noted whenever one of the three changes.
class ProgressRecorder : public QObject
{
    Q_OBJECT
public:
    ProgressRecorder();
    ~ProgressRecorder() override;
    QStringList samples() const { return m_samples; }
    QStringList labels() const { return m_labels; }
    void clear()
    {
        m_samples.clear();
        m_labels.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sample();
    QStringList m_samples;
    QStringList m_labels;
};

// What the samples are when a run writes `pages` pages (the last one's second half full or
// not) and asks `verifies` blocks, with no failed attempt.
QStringList progressModel(int pages, bool lastSecondFull, int verifies);

class Run
{
public:
    static constexpr int controllerPort = 2;

    Run();
    ~Run();

    bool ready() const { return m_ready; }
    Simulator &sim() { return m_sim; }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString imageDir() const { return m_dir.filePath(QStringLiteral("tmp")); }
    BoxDriver &boxes() { return *m_boxes; }
    MainWindow &window() { return *m_window; }

    // A controller on COM2 beside a silent device on COM1, reaching a sensor.
    bool addController(const QByteArray &sensorId = QByteArray::fromHex("0A0B0C0D0E"),
                       int sensorVersion = 77);
    bool addRule(const ReplyRule &r) { return m_sim.addRule(controllerPort, r); }

    // Presses startPB and returns when the slot is over (update and set-up).
    void press();

    QStringList log() const;
    QStringList story() const { return m_boxes->story(); }
    QList<QByteArray> transcript() { return m_sim.transcript(controllerPort); }
    QStringList controllerRequests() { return requests(transcript()); }
    QStringList progressSamples() const { return m_progress ? m_progress->samples() : QStringList(); }
    QStringList progressLabels() const { return m_progress ? m_progress->labels() : QStringList(); }
    // The samples grow with every event loop pass of a run; a soak drops them between runs.
    void clearProgressSamples() { if (m_progress) m_progress->clear(); }
    qint64 elapsedMs() const { return m_elapsedMs; }
    // The files in the image directory that the program held open during the run. Qt makes
    // its temporary files without a name where it can (O_TMPFILE), so they are found
    // through the process's open files rather than in the directory.
    QStringList imageFilesSeen() const { return m_imageFilesSeen; }

    // What every run must leave: no answer queued unused, no box problem, no box alive,
    // no COM port held, no file in the image directory, and the start button enabled.
    QStringList leftovers();

private:
    QTemporaryDir m_dir;
    QString m_oldCurrent;
    QByteArray m_oldTmpDir;
    Simulator m_sim;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<BoxDriver> m_boxes;
    std::unique_ptr<ProgressRecorder> m_progress;
    QPlainTextEdit *m_log = nullptr;
    QPushButton *m_start = nullptr;
    bool m_ready = false;
    qint64 m_elapsedMs = 0;
    QStringList m_imageFilesSeen;
};

}   // namespace sensore2e

// The sensor tests' name for E2E_COMPARE_LINES of tests/common/e2echeck.h.
#define SENSOR_COMPARE_LINES(actual, expected) E2E_COMPARE_LINES(actual, expected)
