// Requests that cannot be sent: a controller of the test's own on a pseudo-terminal answers
// the run until a chosen request, then jams its line (fills it so that nothing more can be
// written) before it replies. The program's next write times out and fails; the test's
// controller leaves once the program has closed the port, so the set-up finds none.
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include "sensor_fixture.h"
#include "tests/platform/ptypair.h"
#include "tools/zavsim/wireframe.h"

using namespace sensore2e;

namespace {

QByteArray controllerStatus()
{
    QByteArray s(127, '\0');
    s.replace(11, 6, "REZUDU");
    return s;
}

QByteArray sensorStatus()
{
    QByteArray s(19, '\0');
    s.replace(1, 5, QByteArray::fromHex("0A0B0C0D0E"));
    s[12] = char(77);
    return s;
}

QByteArray answer(const QByteArray &body)
{
    const QByteArray hex = body.left(2).toHex();
    if (hex == "1001")
        return QByteArray(1, '\x10') + controllerStatus();
    if (hex == "2000")
        return QByteArray(1, '\x20') + sensorStatus();
    if (hex == "1103")
        return QByteArray::fromHex("1104");
    return QByteArray(1, '\x40');
}

class JammingController
{
public:
    // Jams its line right before it answers the `occurrence`-th request starting with `jamAt`.
    JammingController(const QString &comDir, const QByteArray &jamAt, int occurrence)
        : m_jamAt(jamAt), m_occurrence(occurrence)
    {
        m_open = m_pty.open(comDir, 1);
        if (m_open)
            m_thread = std::thread([this] { serve(); });
    }
    ~JammingController()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool open() const { return m_open; }
    bool jammed() const { return m_jammed; }
    QStringList requests() const { return m_requests; }   // read only after the run

private:
    void serve()
    {
        QByteArray in;
        int matches = 0;
        while (!m_stop) {
            in += m_pty.readAll(20);
            const int sync = in.indexOf("\x33\x33");
            if (sync < 0 || in.size() < sync + 4)
                continue;
            const int length = quint8(in.at(sync + 2)) << 8 | quint8(in.at(sync + 3));
            if (in.size() < sync + 4 + length + 2)
                continue;
            const QByteArray body = in.mid(sync + 4, length);
            in.remove(0, sync + 4 + length + 2);
            m_requests << QString::fromLatin1(body.toHex());
            if (body.startsWith(m_jamAt) && ++matches == m_occurrence) {
                jam();
                m_pty.write(wire::frame(answer(body)));
                waitForClose();
                return;
            }
            m_pty.write(wire::frame(answer(body)));
        }
    }

    // Fills the line from the program's side until it takes no more, and lets go of that side.
    // The kernel moves what was written on in the background and may make room again for a
    // while, so the filling goes on until no byte has gone in for 50 ms: well inside the
    // second that the program waits for the reply.
    void jam()
    {
        const int slave = m_pty.slave();
        fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
        const char filler[4096] = {};
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 50) {
            bool took = false;
            for (size_t chunk = sizeof filler; chunk > 0; chunk /= 2) {
                while (::write(slave, filler, chunk) > 0)
                    took = true;
            }
            if (took)
                quiet.restart();
            else
                ::usleep(5000);
        }
        ::close(slave);
        m_jammed = true;
    }

    // Once the program has closed the port, the line hangs up; then the controller leaves.
    void waitForClose()
    {
        for (int waited = 0; waited < 30000 && !m_stop; waited += 50) {
            pollfd p = {m_pty.master(), 0, 0};
            if (::poll(&p, 1, 50) > 0 && (p.revents & POLLHUP))
                break;
        }
        m_pty.closeMaster();
    }

    PtyPair m_pty;
    QByteArray m_jamAt;
    int m_occurrence;
    bool m_open = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_jammed{false};
    QStringList m_requests;
    std::thread m_thread;
};

}   // namespace

class E2eSensorSendFail : public QObject
{
    Q_OBJECT
private slots:
    void sendFails_data();
    void sendFails();
};

void E2eSensorSendFail::sendFails_data()
{
    QTest::addColumn<QByteArray>("jamAt");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QStringList>("story");
    QTest::newRow("startSensorProgramming") << QByteArray::fromHex("10ae") << 1
        << QStringList{"Error: Could not enter ZQ programming mode.c", notPerformed, terminated};
    QTest::newRow("startUpdate") << QByteArray::fromHex("1100") << 1 << failedStart();
    QTest::newRow("first half of page 0") << QByteArray::fromHex("1105") << 1 << failedPage();
    QTest::newRow("first verify request") << QByteArray::fromHex("1102") << 240 << failedVerify();
    QTest::newRow("exit") << QByteArray::fromHex("1103") << 480 << exitRefused();
}

// The exit request after failures (1) to (3) cannot be sent either; it adds no line.
void E2eSensorSendFail::sendFails()
{
    QFETCH(QByteArray, jamAt);
    QFETCH(int, occurrence);
    QFETCH(QStringList, story);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString comDir = dir.filePath("com");
    QVERIFY(QDir().mkpath(comDir));
    qputenv("ZAV_COM_DIR", QFile::encodeName(comDir));
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    JammingController controller(comDir, jamAt, occurrence);
    QVERIFY(controller.open());

    MainWindow window;
    auto *log = window.findChild<QPlainTextEdit *>("msgPTE");
    BoxDriver boxes(log);
    window.show();
    boxes.answer(BoxDriver::Yes);
    QTest::ignoreMessage(QtDebugMsg, "43135012110");
    QTest::mouseClick(window.findChild<QPushButton *>("startPB"), Qt::LeftButton);

    QVERIFY(controller.jammed());
    SENSOR_COMPARE_LINES(boxes.story(), foundAndRead() + story);
    QCOMPARE(boxes.problems(), QStringList());
    QVERIFY(window.findChild<QPushButton *>("startPB")->isEnabled());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(filesOpenIn(dir.path()), QStringList());
}

QTEST_MAIN(E2eSensorSendFail)
#include "e2e_sensor_sendfail.moc"
