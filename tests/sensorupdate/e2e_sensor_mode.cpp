// The ways out after the confirmation and before the sensor is in programming mode: an image
// file that does not open or cannot be written whole, and the four lines of a refused
// programming mode. None of them sends the exit request; every one is followed by the
// controller's set-up, and none leaves the image file behind.
#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

#include "sensor_fixture.h"
#include "tests/common/tmpfsmount.h"

using namespace sensore2e;

namespace {

// Writes past `bytes` fail with EFBIG instead of killing the process, for as long as the
// object lives: the image file cannot be written whole.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

ReplyRule badChecksum(const char *requestHex)
{
    return rule(requestHex, "badChecksum");
}

const char *const modeRefused = "Error: Could not enter ZQ programming mode.";

}   // namespace

class E2eSensorMode : public QObject
{
    Q_OBJECT
private slots:
    void imageFile_data();
    void imageFile();
    void programmingMode_data();
    void programmingMode();
};

void E2eSensorMode::imageFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("does not open") << "plain file";
    QTest::newRow("cut short") << "size limit";
    // 16 KiB of the image's 169 KB fit.
    QTest::newRow("file system full halfway") << "full";
    QTest::newRow("read-only directory") << "read-only";
}

// The image file that does not open, and the one that opens but cannot be written whole: the
// second is checked after writing, so a cut image is never sent, and it is still removed.
void E2eSensorMode::imageFile()
{
    QFETCH(QString, fault);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    run.boxes().answer(BoxDriver::Yes);
    std::unique_ptr<FileSizeLimit> limit;
    const QString mountDir = run.path("mounted");
    TmpfsMount mounted(mountDir);
    const QByteArray oldTmpDir = qgetenv("TMPDIR");
    if (fault == "size limit") {
        // 64 KiB of the image's 169 KB; the limit covers only this process, not the simulator.
        limit = std::make_unique<FileSizeLimit>(64 * 1024);
        QVERIFY(limit->set());
    } else if (fault == "plain file") {
        // A temporary directory that is a plain file: nothing can be made inside it.
        QFile plain(run.path("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        qputenv("TMPDIR", QFile::encodeName(run.path("plain")));
    } else {
        const QString error = mounted.mount("size=16k,mode=0755");
        if (!error.isEmpty())
            QSKIP(qPrintable("a tmpfs cannot be mounted here: " + error));
        if (fault == "read-only") {
            const QString roError = mounted.remountReadOnly();
            QVERIFY2(roError.isEmpty(), qPrintable(roError));
        }
        qputenv("TMPDIR", QFile::encodeName(mountDir));
    }
    const bool opens = fault == "size limit" || fault == "full";
    if (opens)
        QTest::ignoreMessage(QtDebugMsg, "43135012110");   // written before the image is
    run.press();
    limit.reset();
    qputenv("TMPDIR", oldTmpDir);

    SENSOR_COMPARE_LINES(run.story(), foundAndRead()
                                          << "Error: Could not update ZQ (0)." << notPerformed
                                          << terminated);
    SENSOR_COMPARE_LINES(run.controllerRequests(), statusRequests() + setupRequests());
    QCOMPARE(run.imageFilesSeen().size(), 0);
    QCOMPARE(run.leftovers(), QStringList());
    if (fault == "full" || fault == "read-only")
        QCOMPARE(QDir(mountDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void E2eSensorMode::programmingMode_data()
{
    QTest::addColumn<QList<ReplyRule>>("rules");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("sent");
    const QStringList enter{"10ae"};
    const QStringList start{"10ae", "1100"};
    QTest::newRow("enter: no answer") << QList<ReplyRule>{rule("10ae", "none")} << modeRefused << enter;
    QTest::newRow("enter: not an ACK") << QList<ReplyRule>{rule("10ae", "dataCode", 0, 0x10)} << modeRefused << enter;
    QTest::newRow("enter: bad checksum") << QList<ReplyRule>{badChecksum("10ae")} << modeRefused << enter;
    QTest::newRow("start: no answer") << QList<ReplyRule>{rule("1100", "none")}
                                      << QString(modeRefused) + "b" << start;
    QTest::newRow("start: bad checksum") << QList<ReplyRule>{badChecksum("1100")}
                                         << QString(modeRefused) + "b" << start;
    QTest::newRow("start: not an ACK") << QList<ReplyRule>{rule("1100", "dataCode", 0, 0x11)}
                                       << QString(modeRefused) + "a" << start;
}

// One attempt each; no exit request, since the sensor never got past its programming mode.
// No event is processed between the image file's making and its release, so the run's
// watch never sees it.
void E2eSensorMode::programmingMode()
{
    QFETCH(QList<ReplyRule>, rules);
    QFETCH(QString, error);
    QFETCH(QStringList, sent);
    checkRun(rules, QStringList{error, notPerformed, terminated}, sent, 0);
}

QTEST_MAIN(E2eSensorMode)
#include "e2e_sensor_mode.moc"
