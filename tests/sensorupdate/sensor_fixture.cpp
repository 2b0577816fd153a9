/*
 * Builds the expected log lines, request lists and progress samples that the sensor end-to-end
 * tests compare against, and drives one run. Run gives each run a temporary working directory, a
 * simulator and the real window, press() clicks the start button, and afterwards the box story,
 * the simulator transcript and the ProgressRecorder are read. ProgressRecorder samples the
 * button-less message box on every event-dispatcher wake and when it is hidden, which is what
 * progressModel predicts. checkRun ties these together for one failure case, from adding reply
 * rules to checking leftovers.
 */
#include "sensor_fixture.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include "tools/zavsim/wireframe.h"

namespace sensore2e {

const char *const found = ">> ZID Controller found.";
const char *const notPerformed = "Update not performed.";
const char *const terminated = ">> Update process terminated.";
const char *const confirmation = "[CONFIRMATION]";
const char *const progress = "[ZID Sensor Firmware Update]";
const char *const progressHidden = "[hidden ZID Sensor Firmware Update]";

QStringList foundAndRead(int version)
{
    return {QString::fromLatin1(found),
            QStringLiteral(">> Read ZID Sensor information: Firmware v%1").arg(version),
            QString::fromLatin1(confirmation)};
}

QStringList dots(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral(".");
    return out;
}

// The body drops four bytes in front and two behind each frame; a 132-byte body starting 0x11
// shrinks to its first four bytes, and the clock request to its code, so lists stay comparable
// between runs.
QStringList requests(const QList<QByteArray> &frames)
{
    QStringList out;
    for (const QByteArray &frame : frames) {
        const QByteArray body = frame.mid(4, frame.size() - 6);
        if (body.size() == 132 && body.at(0) == 0x11)   // a half page
            out << QString::fromLatin1(body.left(4).toHex());
        else if (body.size() == 8 && body.startsWith(QByteArray::fromHex("200f")))
            out << QStringLiteral("200f");   // the clock setting carries the time of the run
        else
            out << QString::fromLatin1(body.toHex());
    }
    return out;
}

// Zero-padded to four lower-case hex digits, e.g. 128 gives "0080" and 192 gives "00c0".
static QString hex4(int value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

QStringList statusRequests(int statusAsks)
{
    QStringList out{"1001", "2023"};
    for (int i = 0; i < statusAsks; ++i)
        out << "2000";
    return out;
}

// With the default single status ask, 240 pages and 480 blocks give 3 + 3 + 480 + 480 + 1 = 967
// requests.
QStringList updateRequests(int pages, int verifies, bool withExit)
{
    QStringList out = statusRequests() + programmingRequests() + pageRequests(0, pages)
                      + verifyRequests(0, verifies);
    if (withExit)
        out << "1110";
    return out;
}

// Both halves of a page carry the page's first word address, 128 per page; the code 1101 or 1102
// tells the halves apart, e.g. page 1 gives "11010080" and "11020080".
QStringList pageRequests(int first, int count)
{
    QStringList out;
    for (int p = first; p < first + count; ++p)
        out << "1101" + hex4(128 * p) << "1102" + hex4(128 * p);
    return out;
}

// Each block is 64 words, so block 3 gives "110300c0".
QStringList verifyRequests(int first, int count)
{
    QStringList out;
    for (int b = first; b < first + count; ++b)
        out << "1103" + hex4(64 * b);
    return out;
}

QStringList programmingRequests()
{
    return {"10ae", "1100", "1105"};
}

QStringList failedStart()
{
    return {"Error: Could not update ZQ (1).", "Update may or may not be successful.", terminated};
}

QStringList failedPage(int dotLines)
{
    return QStringList{progress} + dots(dotLines)
           + QStringList{"Error: Could not update ZQ (2).", "Update unsuccessful.", terminated};
}

QStringList failedVerify(int dotLines)
{
    return QStringList{progress} + dots(dotLines)
           + QStringList{"Error: Could not update ZQ (3).", "Update unsuccessful.", terminated};
}

QStringList exitRefused(int dotLines)
{
    return QStringList{progress} + dots(dotLines)
           + QStringList{">> ZID Sensor firmware updated to v78.", progressHidden,
                         "Error: Could not update ZQ (4).", "Update may or may not be successful.",
                         terminated};
}

QStringList succeeded(int dotLines)
{
    return QStringList{progress} + dots(dotLines)
           + QStringList{">> ZID Sensor firmware updated to v78.", progressHidden,
                         ">> Update process successful."};
}

void checkRun(const QList<ReplyRule> &rules, const QStringList &storyTail,
              const QStringList &requestsTail, int imageFiles)
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    for (const ReplyRule &r : rules)
        QVERIFY(run.addRule(r));
    run.boxes().answer(BoxDriver::Yes);
    // The window prints the sensor identity in decimal; 43135012110 is addController's default
    // identity 0A0B0C0D0E.
    QTest::ignoreMessage(QtDebugMsg, "43135012110");
    run.press();
    SENSOR_COMPARE_LINES(run.story(), foundAndRead() + storyTail);
    SENSOR_COMPARE_LINES(run.controllerRequests(), statusRequests() + requestsTail + setupRequests());
    // Verifying sets the box's title and informative text again: both stay as the pages had them.
    const QString labels = QStringLiteral("[ZID Sensor Firmware Update] %1 Do not disconnect.");
    // A stage is expected only when the run reached it: the page stage if the progress line was
    // logged, the verify stage if any request starts with 1103.
    QStringList stages;
    if (storyTail.contains(QString::fromLatin1(progress)))
        stages << labels.arg(QStringLiteral("Updating Firmware..."));
    if (!requestsTail.filter(QRegularExpression(QStringLiteral("^1103"))).isEmpty())
        stages << labels.arg(QStringLiteral("Verifying Firmware..."));
    SENSOR_COMPARE_LINES(run.progressLabels(), stages);
    QCOMPARE(run.imageFilesSeen().size(), imageFiles);
    QCOMPARE(run.leftovers(), QStringList());
}

QStringList setupRequests()
{
    return {"1001", "2023", "200f", "2011", "200507"};
}

ReplyRule garbledFirst(const char *requestHex, int count, int occurrence)
{
    ReplyRule r = rule(requestHex, "stray", occurrence);
    for (int i = 0; i < count; ++i)
        r.bytes += wire::frame(0x40, QByteArray(), 1);   // an ACK, but its checksum is off by one
    return r;
}

// Records are placed one after another in file order, ignoring their address fields; line.mid(1)
// drops the colon and the checksum byte is never copied, since only `count` bytes from offset 4
// are taken.
QByteArray flashFromText(const QString &text, int size)
{
    QByteArray flash(size, char(0xFF));
    int at = 0;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QByteArray record = QByteArray::fromHex(line.mid(1).toLatin1());
        // The end record, or any shorter or non-data record, stops the placing; everything after
        // it stays 0xFF.
        if (record.size() < 5 || record.at(3) != 0)
            break;
        const int count = quint8(record.at(0));
        for (int i = 0; i < count && at < size; ++i)
            flash[at++] = record.at(4 + i);
    }
    return flash;
}

// A progress box is a message box without buttons.
static QMessageBox *shownProgressBox()
{
    // The confirmation box has buttons, so only the progress box matches; the first visible one
    // found is used.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->isVisible() && box->buttons().isEmpty())
            return box;
    }
    return nullptr;
}

ProgressRecorder::ProgressRecorder()
{
    // Emitted at the start of every processEvents() call of the procedure.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
            &ProgressRecorder::sample);
    qApp->installEventFilter(this);
}

ProgressRecorder::~ProgressRecorder()
{
    qApp->removeEventFilter(this);
}

void ProgressRecorder::sample()
{
    QMessageBox *box = shownProgressBox();
    if (!box)
        return;
    QString stage = box->text();
    m_samples << stage;
    // Trailing digits are the page or block number, so "Updating Firmware...12" and "...13" give
    // the same label and only a change of stage, title or informative text adds one.
    while (!stage.isEmpty() && stage.back().isDigit())
        stage.chop(1);
    const QString label = QStringLiteral("[%1] %2 %3").arg(box->windowTitle(), stage,
                                                           box->informativeText());
    if (m_labels.isEmpty() || m_labels.last() != label)
        m_labels << label;
}

bool ProgressRecorder::eventFilter(QObject *watched, QEvent *event)
{
    // Only a hide done by the program counts, not one from the window system; false lets the event
    // through unchanged.
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && box->buttons().isEmpty())
            m_samples << QStringLiteral("hidden: ") + box->text();
    }
    return false;
}

QStringList progressModel(int pages, bool lastSecondFull, int verifies)
{
    const QString updating = QStringLiteral("Updating Firmware...");
    const QString verifying = QStringLiteral("Verifying Firmware...");
    QStringList out;
    // Each page: at its start, after its first half went out, after its second half.
    for (int p = 0; p < pages; ++p) {
        // Page 0 shows the bare text, page p the text followed by p.
        const QString text = p == 0 ? updating : updating + QString::number(p);
        out << text << text << text;
    }
    if (lastSecondFull)   // the next page's start finds no data left
        out << updating + QString::number(pages);
    // Each block after it went out: the text the block before it set.
    for (int b = 0; b < verifies; ++b)
        out << (b == 0 ? verifying : verifying + QString::number((b - 1) / 2));
    out << QStringLiteral("hidden: ")
               + (verifies == 0 ? verifying : verifying + QString::number((verifies - 1) / 2));
    return out;
}

// m_dir is declared before m_sim, so its path exists when the simulator is built; on any failed
// step m_ready stays false and the test stops at ready().
Run::Run() : m_oldCurrent(QDir::currentPath()), m_oldTmpDir(qgetenv("TMPDIR")), m_sim(m_dir.path())
{
    if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()) || !QDir().mkpath(imageDir())
        || !m_sim.start()) {
        qWarning("the simulator did not start");
        return;
    }
    // The image file goes where the test can see it.
    qputenv("TMPDIR", QFile::encodeName(imageDir()));
    m_window = std::make_unique<MainWindow>();
    m_log = m_window->findChild<QPlainTextEdit *>(QStringLiteral("msgPTE"));
    m_start = m_window->findChild<QPushButton *>(QStringLiteral("startPB"));
    if (!m_log || !m_start)
        return;
    // Boxes are answered from the log widget, so this needs m_log found first.
    m_boxes = std::make_unique<BoxDriver>(m_log);
    m_progress = std::make_unique<ProgressRecorder>();
    m_window->show();
    m_ready = true;
}

Run::~Run()
{
    // The recorder, boxes and window go before the directory is restored, while everything they
    // touch still exists; a null saved TMPDIR means it was unset, so it is unset again rather than
    // set empty.
    m_progress.reset();
    m_boxes.reset();
    m_window.reset();
    QDir::setCurrent(m_oldCurrent);
    if (m_oldTmpDir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_oldTmpDir);
}

bool Run::addController(const QByteArray &sensorId, int sensorVersion)
{
    return m_sim.addDevice(1, QStringLiteral("silent")) && m_sim.addController(controllerPort)
           && m_sim.setSensor(controllerPort, sensorId, sensorVersion);
}

void Run::press()
{
    QTimer watch;   // fires inside the procedure's event processing
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [this] {
        // Each 20 ms, while the click's slot processes events, every newly open file under
        // imageDir is noted once.
        for (const QString &file : filesOpenIn(imageDir())) {
            if (!m_imageFilesSeen.contains(file))
                m_imageFilesSeen << file;
        }
    });
    watch.start();
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(m_start, Qt::LeftButton);
    // The click returns only when the whole slot, update and set-up, is over, so this is the run's
    // length.
    m_elapsedMs = timer.elapsed();
}

QStringList Run::log() const
{
    return e2echeck::logLines(m_log);
}

QStringList filesOpenIn(const QString &dir)
{
    QStringList out;
    const QString prefix = dir + QLatin1Char('/');
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        char target[4096];
        // readlink does not terminate the name, so its length n is used; n <= 0 covers a
        // descriptor closed after the listing.
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target,
                                     sizeof target - 1);
        if (n <= 0)
            continue;
        const QString name = QFile::decodeName(QByteArray(target, int(n)));
        // The trailing slash keeps a sibling directory whose name begins the same from matching.
        if (name.startsWith(prefix))
            out << name;
    }
    return out;
}

QStringList Run::leftovers()
{
    QStringList out = e2echeck::boxLeftovers(*m_boxes) + e2echeck::heldPorts(m_sim, 19);
    // Hidden files are listed too, and still-open files catch nameless temporary files that no
    // listing shows.
    const QStringList files = QDir(imageDir()).entryList(QDir::Files | QDir::Hidden)
                              + filesOpenIn(imageDir());
    if (!files.isEmpty())
        out << QStringLiteral("left in the image directory: ") + files.join(QStringLiteral(", "));
    if (!m_start->isEnabled())
        out << QStringLiteral("startPB stayed disabled");
    return out;
}

}   // namespace sensore2e
