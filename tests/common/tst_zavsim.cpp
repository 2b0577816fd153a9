// The simulator seen from a plain terminal client: what it answers, how rules bend the
// answers, and the road through the bootloader with the stand-in dfu-programmer.
#include "simclient.h"
#include "tools/zavsim/framereader.h"
#include "tools/zavsim/wireframe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using wire::frame;

// Fills only the request prefix and the action. Callers set dataCode, payload, occurrence or times
// afterwards where a case needs them, and otherwise those fields keep the defaults ReplyRule gives
// them.
ReplyRule makeRule(const QByteArray &request, const QString &action)
{
    ReplyRule r;
    r.request = request;
    r.action = action;
    return r;
}

// This is the request each test sends to get the 134-byte status reply, written whole or one byte
// at a time. rules() keys a rule on the body 1001 and sees it match this request, so those are the
// bytes frame() wraps here.
const QByteArray identify = QByteArray::fromHex("3333000210010011");

// A client of one COM port through plain open() and termios.
class Port
{
public:
    // O_NONBLOCK makes every wait happen in poll() inside read(), never in ::read itself. O_NOCTTY
    // keeps the port from becoming the test's controlling terminal. cfmakeraw turns off line
    // processing, so every byte value passes through unchanged. tcflush drops anything still
    // queued from an earlier opening. If open fails, m_fd stays negative and the termios calls are
    // skipped; their own results are not checked.
    explicit Port(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0) {
            termios tio;
            tcgetattr(m_fd, &tio);
            cfmakeraw(&tio);
            tcsetattr(m_fd, TCSANOW, &tio);
            tcflush(m_fd, TCIOFLUSH);
        }
    }
    ~Port()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Tests check this before writing, because write() and read() do not check the descriptor
    // themselves.
    bool isOpen() const { return m_fd >= 0; }
    // Succeeds only when one call takes every byte. On a non-blocking descriptor a partial write
    // counts as a failure rather than being retried.
    bool write(const QByteArray &bytes) { return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size(); }
    // One write() per byte makes the simulator receive the request in pieces, as a slow sender
    // would deliver it. The first byte that fails to go out stops the loop and returns false.
    bool writeBytewise(const QByteArray &bytes)
    {
        for (char c : bytes)
            if (::write(m_fd, &c, 1) != 1)
                return false;
        return true;
    }
    // Reads until `count` bytes arrived or the line stays quiet for quietMs.
    QByteArray read(int count = 4096, int quietMs = 150)
    {
        QByteArray got;
        // The quiet window restarts after every chunk, so a steady trickle can keep the loop going
        // well past quietMs. With count 7, the loop ends as soon as seven bytes are in, without
        // waiting out the window.
        while (got.size() < count) {
            pollfd p{m_fd, POLLIN, 0};
            // A timeout (0) or a poll error (-1) ends the read with whatever has arrived, which
            // may be nothing. Tests use an empty result to mean "no reply".
            if (poll(&p, 1, quietMs) <= 0)
                break;
            // The simulator closing its side shows up here. bootloaderRoad and controllerFaults
            // rely on hungUp() after a request that makes the controller leave its port.
            if (p.revents & (POLLHUP | POLLERR)) {
                m_hungUp = true;
                break;
            }
            char buffer[4096];
            // The size is capped by both the buffer and what is still missing, so the result never
            // exceeds count. For example, with count 7 and 3 bytes already in, at most 4 bytes are
            // read.
            const ssize_t n = ::read(m_fd, buffer, size_t(qMin<int>(int(sizeof buffer), count - got.size())));
            if (n <= 0) {
                // End of file or EIO counts as a hang-up. Any other failure, such as EAGAIN after
                // a spurious wake-up, only ends this read.
                m_hungUp = n == 0 || errno == EIO;
                break;
            }
            got.append(buffer, int(n));
        }
        return got;
    }
    bool hungUp() const { return m_hungUp; }

private:
    int m_fd = -1;
    bool m_hungUp = false;
};

// finished is false when the tool outlived the timeout and had to be killed. code then holds
// whatever exit code QProcess reports for the killed process.
struct Run {
    int code = -1;
    QString out, err;
    bool finished = false;
};

Run runTool(const QString &dir, const QStringList &args, int ms = 10000)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(dir + "/dfu-programmer.exe", args);
    Run r;
    r.finished = p.waitForFinished(ms);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.code = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Builds one Intel HEX record: byte count, 16-bit address high byte first, record type, data, then
// a checksum. For example, hexRecord(0, 1, {}) gives bytes 00 00 00 01, which sum to 1, so the
// checksum is FF and the line is ":00000001FF\r\n", the usual end record.
QByteArray hexRecord(int address, int type, const QByteArray &data)
{
    QByteArray rec;
    rec.append(char(data.size())).append(char(address >> 8)).append(char(address & 0xFF)).append(char(type)).append(data);
    quint8 sum = 0;
    for (char c : rec)
        sum = quint8(sum + quint8(c));
    // Negating the running sum modulo 256 makes the sum of all bytes, checksum included, come to
    // zero. The address must fit in 16 bits, because only its two low bytes are kept.
    rec.append(char(quint8(-sum)));
    return ':' + rec.toHex().toUpper() + "\r\n";
}

// A half-page request: [0x01|0x02, word address hi, lo], then 64 words of `image` (even-address
// byte first, as in the hex file) with their two bytes swapped, odd-address byte first.
QByteArray halfPage(int half, int wordAddress, const QByteArray &image)
{
    // The body is 0x11, then half (1 or 2), then the big-endian word address, then 128 data bytes:
    // 132 bytes in all. image needs at least 128 bytes. For example, image bytes 5A 5B at offsets
    // 0 and 1 go out as 5B 5A.
    QByteArray body = QByteArray::fromHex("11");
    body.append(char(half)).append(char(wordAddress >> 8)).append(char(wordAddress & 0xFF));
    for (int k = 0; k < 64; ++k)
        body.append(image.at(2 * k + 1)).append(image.at(2 * k));
    return body;
}

} // namespace

// Lets ReplyRule be a QTest data column, which sensorFaults_data needs.
Q_DECLARE_METATYPE(ReplyRule)

class TestZavsim : public QObject
{
    Q_OBJECT

private:
    // One temporary working directory and one simulator per test function.
    struct Bench {
        // Declared before sim, so it is constructed first and its path is valid when sim is built
        // from it. On teardown the simulator goes first, before the directory is removed.
        QTemporaryDir dir;
        Simulator sim{dir.path()};
        bool ok = false;
        Bench() { ok = dir.isValid() && sim.start() && Simulator::installDfuStandin(dir.path()); }
        // This is the path of the COMn entry in the simulator's port directory. Tests open it as a
        // terminal and also check whether it exists to tell the controller's modes apart.
        QString com(int n) const { return sim.comDir() + "/COM" + QString::number(n); }
    };

private slots:
    void identification_data();
    void identification();
    void commandSet_data();
    void commandSet();
    void requestsChangeState();
    void memoryAndTags();
    void rules_data();
    void rules();
    void ruleOccurrence();
    void transcriptFindsFramesInGarbage();
    void otherDevices();
    void portSurvivesReopening();
    void frameHeldUp_data();
    void frameHeldUp();
    void bootloaderRoad();
    void standinWithoutDevice();
    void invalidHexFailsFlash_data();
    void invalidHexFailsFlash();
    void dfuFaults();
    void controllerFaults();
    void sensorProgramming();
    void sensorFaults_data();
    void sensorFaults();
    void ruleTimes_data();
    void ruleTimes();
};

void TestZavsim::identification_data()
{
    QTest::addColumn<QString>("deviceId");
    QTest::newRow("first product") << "REZUDU";
    QTest::newRow("second product") << "REVEDA";
}

// Each row sets the device id and otherwise sends the same configuration, so the status offsets
// checked below do not depend on the product.
void TestZavsim::identification()
{
    QFETCH(QString, deviceId);
    Bench b;
    QVERIFY(b.ok);
    ControllerConfig config;
    config.deviceId = deviceId;
    config.controllerId = QByteArray::fromHex("A1B2C3D4E5");
    config.firmwareVersion = 0x0158;
    config.zigbeeChannel = 21;
    config.pairings = QByteArray::fromHex("0102030405060708");
    QVERIFY(b.sim.addController(4, config));

    Port port(b.com(4));
    QVERIFY(port.isOpen());
    QVERIFY(port.writeBytewise(identify));   // as the scan writes it
    // frame() wraps a body with four bytes in front and two behind: acks are 7 bytes (4+1+2) and
    // the status reply is 134 (4+128+2). The body starts at offset 4 with dataCode 0x10, and the
    // 127 status bytes follow at offset 5.
    const QByteArray reply = port.read(134);
    QCOMPARE(reply.size(), 134);
    QCOMPARE(reply.left(5), QByteArray::fromHex("3333008010"));
    // Rebuilding the frame from the body checks the header and the two trailing bytes as well, not
    // only the length.
    QCOMPARE(reply, frame(reply.mid(4, 128)));
    // Offsets within the status bytes, as checked below: 0-4 controller id, 11-16 device id, 17-18
    // firmware version high byte first (0x0158 gives 01 58), 20-27 pairings, 28 channel.
    const QByteArray status = reply.mid(5, 127);
    QCOMPARE(status.left(5), config.controllerId);
    QCOMPARE(status.mid(11, 6), deviceId.toLatin1());
    QCOMPARE(status.mid(17, 2), QByteArray::fromHex("0158"));
    QCOMPARE(status.mid(20, 8), config.pairings);
    QCOMPARE(int(status.at(28)), 21);
    // Although the request was written one byte at a time, the transcript holds it as one complete
    // frame.
    QCOMPARE(b.sim.transcript(4), QList<QByteArray>{identify});
    // With the default 150 ms quiet window, an empty result means the simulator sent nothing after
    // the status reply.
    QVERIFY(port.read().isEmpty());   // nothing else follows
}

void TestZavsim::commandSet_data()
{
    // Bodies are given unframed. commandSet wraps both sides with frame(), so every row is checked
    // against a fully built reply.
    QTest::addColumn<QByteArray>("request");   // dataCode + payload
    QTest::addColumn<QByteArray>("reply");     // dataCode + payload, empty: none
    const QByteArray ack = QByteArray::fromHex("40");
    QTest::newRow("enterProgrammingMode") << QByteArray::fromHex("10AE") << ack;
    QTest::newRow("eraseEvents") << QByteArray::fromHex("102F") << ack;
    QTest::newRow("query10_00") << QByteArray::fromHex("1000") << ack;
    QTest::newRow("query10_10") << QByteArray::fromHex("1010") << QByteArray::fromHex("10110000");
    QTest::newRow("readTagList empty") << QByteArray::fromHex("1020") << QByteArray::fromHex("1021");
    QTest::newRow("getSensorStatus") << QByteArray::fromHex("2000")
                                     << QByteArray::fromHex("20000A0B0C0D0E0000000000004D000000000000");
    QTest::newRow("query20_24") << QByteArray::fromHex("2024") << QByteArray::fromHex("2025");
    QTest::newRow("cmd20_23") << QByteArray::fromHex("2023") << ack;
    QTest::newRow("cmd20_05") << QByteArray::fromHex("200507") << ack;
    QTest::newRow("setDeviceTime") << QByteArray::fromHex("200F000000001000") << ack;
    QTest::newRow("readMemoryBlock empty") << QByteArray::fromHex("2A00000005")
                                           << QByteArray::fromHex("2A020000000000");
    QTest::newRow("cmd14_06") << QByteArray::fromHex("1406") + QByteArray(20, '\x01') << ack;
    QTest::newRow("query14_04") << QByteArray::fromHex("1404") << QByteArray::fromHex("1405");
    QTest::newRow("startSensorProgramming") << QByteArray::fromHex("1100") << ack;
    QTest::newRow("verifyBlock") << QByteArray::fromHex("110300C0") << QByteArray::fromHex("1104");
    QTest::newRow("sendCmd18") << QByteArray::fromHex("18") << QByteArray();
    QTest::newRow("sendCmd13") << QByteArray::fromHex("13") << QByteArray();
    QTest::newRow("startMemoryErase") << QByteArray::fromHex("2A08") << QByteArray();
    QTest::newRow("unknown") << QByteArray::fromHex("7701") << QByteArray();
}

void TestZavsim::commandSet()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addController(2));
    Port port(b.com(2));
    QVERIFY(port.write(frame(request)));
    // For rows with no reply, read() waits out its quiet window and must come back empty.
    QCOMPARE(port.read(), reply.isEmpty() ? QByteArray() : frame(reply));
    // A request with a wrong checksum is recorded but not answered.
    QVERIFY(port.write(frame(request, 1)));
    QCOMPARE(port.read(), QByteArray());
    // Both requests are recorded in order, the one with the bad checksum included, even though
    // only the first was answered.
    QCOMPARE(b.sim.transcript(2), (QList<QByteArray>{frame(request), frame(request, 1)}));
}

void TestZavsim::requestsChangeState()
{
    Bench b;
    QVERIFY(b.ok);
    ControllerConfig config;
    config.pairings = QByteArray::fromHex("1112131415161718");
    QVERIFY(b.sim.addController(1, config));
    Port port(b.com(1));
    const QByteArray ack = frame(QByteArray::fromHex("40"));
    // Each body must get the 7-byte ack before the next is sent, so the state read afterwards
    // reflects all six in order.
    for (const char *body : {"2008A5", "200A03", "200A07", "200A09", "200F0000151800FF", "102F"}) {
        QVERIFY(port.write(frame(QByteArray::fromHex(body))));
        QCOMPARE(port.read(7), ack);
    }
    const QJsonObject s = b.sim.state(1);
    QCOMPARE(s.value("mode").toString(), QString("firmware"));
    QCOMPARE(s.value("channel").toInt(), 0xA5);
    // Traced from the values: the pairings 1112131415161718 come back with bytes 3 and 7 zeroed
    // after 200A03 and 200A07. 200A09 is acked but changes nothing visible in the eight bytes.
    QCOMPARE(s.value("pairings").toString(), QString("1112130015161700"));
    QCOMPARE(s.value("timeBytes").toString(), QString("0000151800ff"));
    // The ticks value equals the last four of the time bytes read as one number, 0x151800FF. The
    // JSON holds it as a double, hence the conversion.
    QCOMPARE(qint64(s.value("ticks").toDouble()), Q_INT64_C(0x151800FF));
    QVERIFY(s.value("eventsErased").toBool());
    // The status reply shows the new channel and pairings.
    QVERIFY(port.write(identify));
    const QByteArray status = port.read(134).mid(5, 127);
    // The byte is cast through quint8 because 0xA5 stored in a char is negative.
    QCOMPARE(int(quint8(status.at(28))), 0xA5);
    QCOMPARE(status.mid(20, 8), QByteArray::fromHex("1112130015161700"));
}

void TestZavsim::memoryAndTags()
{
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addController(1));
    QVERIFY(b.sim.setMemory(1, 5, {QByteArray::fromHex("000000001000"), QByteArray(), QByteArray::fromHex("AB")}, 300));
    // The reply below is 1021 followed by these two 7-byte entries in the order they were set.
    QVERIFY(b.sim.setTags(1, QByteArray::fromHex("00000000100001") + QByteArray::fromHex("00000000200002")));
    Port port(b.com(1));
    QVERIFY(port.write(frame(QByteArray::fromHex("2A00000005"))));
    QCOMPARE(port.read(), frame(QByteArray::fromHex("2A02060000000010000001AB0000")));
    QVERIFY(port.write(frame(QByteArray::fromHex("1020"))));
    QCOMPARE(port.read(), frame(QByteArray::fromHex("10210000000010000100000000200002")));
    // The erase is acknowledged when it completes, not at once.
    QVERIFY(port.write(frame(QByteArray::fromHex("2A08"))));
    // A 100 ms quiet window must see nothing, so the ack is not sent at once. The longer window
    // that follows must then catch it.
    QCOMPARE(port.read(7, 100), QByteArray());
    QCOMPARE(port.read(7, FrameReader::staleMs + 1000), frame(QByteArray::fromHex("40")));
    QVERIFY(port.write(frame(QByteArray::fromHex("2A00000005"))));
    // After the erase, the memory reply matches the one commandSet expects from a controller with
    // no stored records.
    QCOMPARE(port.read(), frame(QByteArray::fromHex("2A020000000000")));
}

void TestZavsim::rules_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray status = QByteArray(1, '\x10') + QByteArray(127, '\0');   // replaced below
    QTest::newRow("none") << "none" << QByteArray();
    // The reply action sends a valid frame built from the rule's dataCode 0x40 and payload AA.
    QTest::newRow("reply") << "reply" << frame(QByteArray::fromHex("40AA"));
    // The raw action writes the rule's bytes exactly as given, with no framing.
    QTest::newRow("raw") << "raw" << QByteArray::fromHex("0102033333");
    // The rows for bad, dataCode, stray and delay hold marker strings. rules() replaces each with
    // a frame built from the normal status reply, which is only known at run time.
    QTest::newRow("badChecksum") << "badChecksum" << QByteArray("bad");
    QTest::newRow("dataCode") << "dataCode" << QByteArray("dataCode");
    QTest::newRow("stray") << "stray" << QByteArray("stray");
    QTest::newRow("delay") << "delay" << QByteArray("delay");
}

void TestZavsim::rules()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, expected);
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addController(3));
    Port port(b.com(3));
    QVERIFY(port.write(identify));
    const QByteArray normal = port.read(134);
    QCOMPARE(normal.size(), 134);

    ReplyRule rule;
    rule.request = QByteArray::fromHex("1001");
    rule.action = action;
    // Every field is filled for every row, and each action uses only its own part. For the
    // dataCode action, 0x11 replaces the reply's 0x10 while the payload and a valid frame are
    // kept.
    rule.dataCode = action == "dataCode" ? 0x11 : 0x40;
    rule.payload = QByteArray::fromHex("AA");
    rule.bytes = QByteArray::fromHex("0102033333");
    rule.ms = 600;
    QVERIFY(b.sim.addRule(3, rule));

    if (expected == "bad") {
        expected = normal;
        // Only the last byte, index 133, changes. The header and body stay as in the normal reply.
        expected[133] = char(expected.at(133) + 1);
    } else if (expected == "dataCode") {
        expected = frame(QByteArray(1, '\x11') + normal.mid(5, 127));
    } else if (expected == "stray") {
        // The stray action sends the rule's bytes first and the untouched normal reply right
        // behind them.
        expected = rule.bytes + normal;
    } else if (expected == "delay") {
        QCOMPARE(port.read(134, 400), QByteArray());
        expected = normal;
    }
    QVERIFY(port.writeBytewise(identify));   // rules meet the scan's request too
    // The 800 ms quiet window is longer than the rule's 600 ms, so a delayed reply still arrives
    // inside it.
    QCOMPARE(port.read(4096, 800), expected);
    // A rule for another request changes nothing here.
    QVERIFY(b.sim.addRule(3, makeRule(QByteArray::fromHex("2023"), "none")));
    QVERIFY(port.write(frame(QByteArray::fromHex("200A01"))));
    QCOMPARE(port.read(7), frame(QByteArray::fromHex("40")));
}

void TestZavsim::ruleOccurrence()
{
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addController(1));
    ReplyRule rule;
    rule.request = QByteArray::fromHex("2023");
    rule.action = "none";
    // With occurrence 2, only the second matching request is withheld. The first and third get the
    // normal ack.
    rule.occurrence = 2;
    QVERIFY(b.sim.addRule(1, rule));
    Port port(b.com(1));
    const QByteArray ack = frame(QByteArray::fromHex("40"));
    QList<QByteArray> replies;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(port.write(frame(QByteArray::fromHex("2023"))));
        replies.append(port.read(7));
    }
    QCOMPARE(replies, (QList<QByteArray>{ack, QByteArray(), ack}));
    // addRule refuses an action it does not know, so tests can rely on a true result meaning the
    // rule is installed.
    QVERIFY(!b.sim.addRule(1, makeRule(QByteArray::fromHex("20"), "explode")));
}

void TestZavsim::transcriptFindsFramesInGarbage()
{
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addController(1));
    Port port(b.com(1));
    const QByteArray request = frame(QByteArray::fromHex("2023"));
    // Stray bytes, a stray 0x33, a zero length: skipped; the frames behind them are found.
    QVERIFY(port.write(QByteArray::fromHex("00FF3312") + QByteArray::fromHex("33") + request
                       + QByteArray::fromHex("33330000") + identify));
    QCOMPARE(port.read(7 + 134).size(), 7 + 134);
    QCOMPARE(b.sim.transcript(1), (QList<QByteArray>{request, identify}));
    // Clearing empties the recorded list, so the next check starts from nothing.
    b.sim.clearTranscript(1);
    QVERIFY(b.sim.transcript(1).isEmpty());
    // A huge length waits a little, then gives up, so a following request still counts.
    QVERIFY(port.write(QByteArray::fromHex("333303FF10")));
    QVERIFY(port.write(request));
    // The ack can only come once the reader gives up on the oversized header, hence the staleMs +
    // 1000 window. The transcript shows the abandoned bytes are not recorded as a request.
    QCOMPARE(port.read(7, FrameReader::staleMs + 1000), frame(QByteArray::fromHex("40")));
    QCOMPARE(b.sim.transcript(1), QList<QByteArray>{request});
}

void TestZavsim::otherDevices()
{
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addDevice(1, "echo"));
    QVERIFY(b.sim.addDevice(2, "silent"));
    QVERIFY(b.sim.addDevice(3, "noise"));
    // A COM number already in use is refused, as is an unknown device kind.
    QVERIFY(!b.sim.addDevice(3, "echo"));       // taken
    QVERIFY(!b.sim.addDevice(4, "toaster"));

    Port echo(b.com(1));
    QVERIFY(echo.writeBytewise(identify));
    QCOMPARE(echo.read(8), identify);
    QCOMPARE(b.sim.transcript(1), QList<QByteArray>{identify});

    Port silent(b.com(2));
    QVERIFY(silent.write(identify));
    QCOMPARE(silent.read(), QByteArray());

    Port noise(b.com(3));
    QVERIFY(noise.write(identify));
    const QByteArray heard = noise.read(200, 300);
    QVERIFY(heard.size() >= 10);
    // The noise device sends at least 10 bytes, and none of them is 0x33, the header byte every
    // frame here starts with.
    QVERIFY(!heard.contains('\x33'));
}

void TestZavsim::portSurvivesReopening()
{
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addController(5));
    // The port is reopened 50 times. Every tenth opening, five in all, leaves 3000 header bytes
    // unread behind it. The port must still open each time.
    for (int i = 0; i < 50; ++i) {
        Port port(b.com(5));
        QVERIFY(port.isOpen());
        if (i % 10 == 0)
            QVERIFY(port.write(QByteArray(3000, '\x33')));   // garbage left behind
    }
    Port port(b.com(5));
    // Three stale periods plus a margin let the reader drop all the leftover garbage, so the
    // identify below is read on its own.
    QThread::msleep(3 * FrameReader::staleMs + 500);   // the garbage goes stale
    QVERIFY(port.write(identify));
    QCOMPARE(port.read(134).size(), 134);
    // The port must still be open after the reply, not hung up.
    QVERIFY(!port.hungUp());
}

void TestZavsim::frameHeldUp_data()
{
    QTest::addColumn<bool>("simulatorStopped");
    // The sender held up between header and payload, as a busy machine can hold up a program
    // between its two writes of a request.
    QTest::newRow("sender held up") << false;
    // The simulator held up: when it runs again its stale timer is due and the rest of the
    // frame is waiting on the line.
    QTest::newRow("simulator held up") << true;
}

void TestZavsim::frameHeldUp()
{
    QFETCH(bool, simulatorStopped);
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addController(5));
    Port port(b.com(5));
    // This writes the first five bytes, the header plus the dataCode, and the rest of identify
    // follows later.
    QVERIFY(port.write(identify.left(5)));
    QThread::msleep(100);   // the simulator has read the header
    const pid_t pid = pid_t(b.sim.processId());
    if (simulatorStopped)
        QCOMPARE(::kill(pid, SIGSTOP), 0);
    // A sender pause of staleMs/3 stays below the stale timeout. A stopped simulator is kept
    // stopped past it. In both cases the full 134-byte reply must still come.
    QThread::msleep(simulatorStopped ? FrameReader::staleMs + 500 : FrameReader::staleMs / 3);
    const bool written = port.write(identify.mid(5));
    if (simulatorStopped)
        QCOMPARE(::kill(pid, SIGCONT), 0);
    QVERIFY(written);
    QCOMPARE(port.read(134, 2000).size(), 134);
}

void TestZavsim::bootloaderRoad()
{
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addController(3));
    const QString dir = b.dir.path();
    QCOMPARE(b.sim.controllerMode(), QString("firmware"));
    // In the firmware the tool finds no device.
    Run r = runTool(dir, {"atxmega64a3u", "get", ""});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err, QString("dfu-programmer: no device present.\n"));

    {
        // The port is kept in its own scope so its descriptor is closed before the COM entry's
        // absence and the new mode are checked.
        Port port(b.com(3));
        QVERIFY(port.write(frame(QByteArray::fromHex("10AE"))));
        QCOMPARE(port.read(7), frame(QByteArray::fromHex("40")));
        // After the 10AE ack, request 12 gets no reply. Instead the port hangs up, its entry
        // disappears and the mode becomes bootloader.
        QVERIFY(port.write(frame(QByteArray::fromHex("12"))));
        QCOMPARE(port.read(), QByteArray());
        QVERIFY(port.hungUp());
    }
    QVERIFY(!QFile::exists(b.com(3)));
    QCOMPARE(b.sim.controllerMode(), QString("bootloader"));

    r = runTool(dir, {"atxmega64a3u", "get", ""});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString("Bootloader Version: 0x10 (16)\n"));
    r = runTool(dir, {"atxmega64a3u", "erase"});
    QCOMPARE(r.code, 0);

    QFile hex(dir + "/tmp");
    QVERIFY(hex.open(QIODevice::WriteOnly));
    // Two data records, 4 bytes at 0 and 5 bytes at the odd address 0xEFE1, then the end record.
    hex.write(hexRecord(0x0000, 0, QByteArray::fromHex("0C940000")) + hexRecord(0xEFE1, 0, QByteArray::fromHex("A1B2C3D4E5"))
              + hexRecord(0, 1, QByteArray()));
    hex.close();
    QVERIFY(!b.sim.flashWritten());
    r = runTool(dir, {"atxmega64a3u", "flash", "tmp"});
    QCOMPARE(r.code, 0);
    QVERIFY(b.sim.flashWritten());
    // Flash not written by the hex file must read 0xFF across the whole 64 KiB, after the erase
    // above.
    QByteArray expected(64 * 1024, char(0xFF));
    expected.replace(0, 4, QByteArray::fromHex("0C940000"));
    expected.replace(0xEFE1, 5, QByteArray::fromHex("A1B2C3D4E5"));
    QCOMPARE(b.sim.flashImage(), expected);

    // The timer starts only after the tool has returned, so it measures how long the COM entry
    // takes to come back after reset finished.
    QElapsedTimer sinceReset;
    r = runTool(dir, {"atxmega64a3u", "reset"});
    sinceReset.start();
    QCOMPARE(r.code, 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(b.com(3)), 2000);
    QVERIFY(sinceReset.elapsed() < 2000);
    QCOMPARE(b.sim.controllerMode(), QString("firmware"));
    Port port(b.com(3));
    QVERIFY(port.writeBytewise(identify));
    QCOMPARE(port.read(134).size(), 134);

    // All five invocations are recorded, including the first one made while no bootloader was
    // present.
    QCOMPARE(b.sim.dfuRuns(), (QList<QStringList>{{"atxmega64a3u", "get", ""}, {"atxmega64a3u", "get", ""},
                                                   {"atxmega64a3u", "erase"}, {"atxmega64a3u", "flash", "tmp"},
                                                   {"atxmega64a3u", "reset"}}));
}

void TestZavsim::standinWithoutDevice()
{
    // No simulator at all behind ZAV_COM_DIR: no device either.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(Simulator::installDfuStandin(dir.path()));
    const QByteArray saved = qgetenv("ZAV_COM_DIR");
    // A directory that does not exist stands for no simulator. Each command below must fail the
    // same way, with exit 1, nothing on stdout and the same message.
    qputenv("ZAV_COM_DIR", QFile::encodeName(dir.path() + "/nowhere"));
    for (const QStringList &args : QList<QStringList>{{"atxmega64a3u", "get", ""}, {"atxmega64a3u", "erase"},
                                                       {"atxmega64a3u", "flash", "tmp"}, {"atxmega64a3u", "reset"}}) {
        const Run r = runTool(dir.path(), args);
        QVERIFY(r.finished);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, QString("dfu-programmer: no device present.\n"));
    }
    // Restores the variable so later tests see the environment they started with.
    qputenv("ZAV_COM_DIR", saved);
}

void TestZavsim::invalidHexFailsFlash_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray end = hexRecord(0, 1, QByteArray());
    const QByteArray good = hexRecord(0x100, 0, QByteArray::fromHex("01020304"));
    QByteArray badSum = good;
    // A record ends with two checksum digits and CR LF, so size-3 is the first checksum digit.
    // Swapping between '0' and '1' always changes it.
    badSum[badSum.size() - 3] = badSum.at(badSum.size() - 3) == '0' ? '1' : '0';
    QTest::newRow("checksum") << badSum + end;
    QTest::newRow("no end record") << good;
    QTest::newRow("not hex") << QByteArray("hello\n") + end;
    // The count says 04, but only three data bytes (010203) come before the checksum F5.
    QTest::newRow("short count") << QByteArray(":04010000010203F5\n") + end;
    // Four bytes starting at 0xFFFE run past the end of the 64 KiB image.
    QTest::newRow("past 64 KiB") << hexRecord(0xFFFE, 0, QByteArray::fromHex("01020304")) + end;
    QTest::newRow("empty") << QByteArray();
}

void TestZavsim::invalidHexFailsFlash()
{
    QFETCH(QByteArray, content);
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.setControllerFault("startInBootloader"));
    QVERIFY(b.sim.addController(1));
    QCOMPARE(b.sim.controllerMode(), QString("bootloader"));
    QFile hex(b.dir.path() + "/tmp");
    QVERIFY(hex.open(QIODevice::WriteOnly));
    hex.write(content);
    hex.close();
    const Run r = runTool(b.dir.path(), {"atxmega64a3u", "flash", "tmp"});
    // Every malformed file must give a nonzero exit and an error message. Flash stays erased and
    // untouched, and the controller stays in the bootloader.
    QVERIFY(r.code != 0);
    QVERIFY(!r.err.isEmpty());
    QVERIFY(!b.sim.flashWritten());
    QCOMPARE(b.sim.flashImage(), QByteArray(64 * 1024, char(0xFF)));
    QCOMPARE(b.sim.controllerMode(), QString("bootloader"));
}

void TestZavsim::dfuFaults()
{
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.setControllerFault("startInBootloader"));
    QVERIFY(b.sim.addController(1));
    QVERIFY(b.sim.addDfuFault("get", "output", 2, 0, "Bootloader? no\n"));
    QVERIFY(b.sim.addDfuFault("erase", "exit", 0, 3));
    QVERIFY(b.sim.addDfuFault("reset", "hang", 1, 1, QString(), 1500));
    const QString dir = b.dir.path();
    const QStringList get{"atxmega64a3u", "get", ""};
    QCOMPARE(runTool(dir, get).out, QString("Bootloader Version: 0x10 (16)\n"));
    // The get fault changes only the second run's output. The runs before and after print the
    // normal version.
    QCOMPARE(runTool(dir, get).out, QString("Bootloader? no\n"));
    QCOMPARE(runTool(dir, get).out, QString("Bootloader Version: 0x10 (16)\n"));
    // The erase fault changes only the exit code, to 3.
    QCOMPARE(runTool(dir, {"atxmega64a3u", "erase"}).code, 3);
    QElapsedTimer t;
    t.start();
    // A 500 ms timeout is shorter than the fault's 1500 ms hang, so runTool kills the tool. The
    // mode must not change.
    Run r = runTool(dir, {"atxmega64a3u", "reset"}, 500);
    QVERIFY(!r.finished);                          // still hanging
    QCOMPARE(b.sim.controllerMode(), QString("bootloader"));
    r = runTool(dir, {"atxmega64a3u", "reset"});   // the second reset works
    QCOMPARE(r.code, 0);
    // The mode switch after a reset is checked with a polling wait, not at once.
    QTRY_COMPARE_WITH_TIMEOUT(b.sim.controllerMode(), QString("firmware"), 2000);
}

void TestZavsim::controllerFaults()
{
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addController(2));
    // The fault is set after the controller was added and still takes effect on the next request
    // 12. An unknown fault name is refused.
    QVERIFY(b.sim.setControllerFault("noBootloader"));
    QVERIFY(!b.sim.setControllerFault("melt"));
    {
        Port port(b.com(2));
        QVERIFY(port.write(frame(QByteArray::fromHex("12"))));
        port.read();
        QVERIFY(port.hungUp());
    }
    QCOMPARE(b.sim.controllerMode(), QString("off"));
    QVERIFY(!QFile::exists(b.com(2)));
    QCOMPARE(runTool(b.dir.path(), {"atxmega64a3u", "get", ""}).err, QString("dfu-programmer: no device present.\n"));

    // noReturn: the reset leaves the bootloader, and the port never comes back.
    Bench c;
    QVERIFY(c.ok);
    QVERIFY(c.sim.setControllerFault("startInBootloader"));
    QVERIFY(c.sim.setControllerFault("noReturn"));
    QVERIFY(c.sim.addController(2));
    // Starting in the bootloader means no COM entry exists at first.
    QVERIFY(!QFile::exists(c.com(2)));
    QCOMPARE(runTool(c.dir.path(), {"atxmega64a3u", "reset"}).code, 0);
    QTest::qWait(1000);
    // Even a full second after a successful reset, no port has appeared and the controller is off.
    QVERIFY(!QFile::exists(c.com(2)));
    QCOMPARE(c.sim.controllerMode(), QString("off"));
}

// The sensor side of the programming requests: every one answered, the half pages stored with
// their bytes put back in flash order, both halves at the page's word address.
void TestZavsim::sensorProgramming()
{
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addController(1));
    Port port(b.com(1));
    const QByteArray ack = frame(QByteArray::fromHex("40"));
    // A failed write returns a marker that can never equal a reply, so the QCOMPARE message shows
    // what went wrong.
    auto ask = [&port](const QByteArray &body) {
        return port.write(frame(body)) ? port.read() : QByteArray("write failed");
    };
    QCOMPARE(b.sim.sensorMode(1), QString("normal"));
    QCOMPARE(ask(QByteArray::fromHex("10AE")), ack);
    QCOMPARE(ask(QByteArray::fromHex("1100")), ack);
    QCOMPARE(b.sim.sensorMode(1), QString("programming"));
    // The sensor goes from normal to programming after 1100, and to updating after 1105.
    QCOMPARE(ask(QByteArray::fromHex("1105")), ack);
    QCOMPARE(b.sim.sensorMode(1), QString("updating"));

    // Page 1: word address 128, flash bytes 0x100..0x1FF.
    QByteArray image;
    for (int i = 0; i < 256; ++i)
        image.append(char(i ^ 0x5A));
    const QByteArray first = halfPage(1, 128, image.left(128));
    QCOMPARE(first.size(), 1 + 131);
    QCOMPARE(ask(first), ack);
    // Both halves carry the same word address 128 (byte 0x100). The second half lands 128 bytes
    // further on, at 0x180.
    QCOMPARE(ask(halfPage(2, 128, image.mid(128))), ack);
    QCOMPARE(ask(QByteArray::fromHex("11030080")), frame(QByteArray::fromHex("1104")));
    // Two verify requests are sent here, which the sensorVerifies count of 2 below confirms.
    QCOMPARE(ask(QByteArray::fromHex("110300C0")), frame(QByteArray::fromHex("1104")));
    QCOMPARE(ask(QByteArray::fromHex("1110")), ack);
    QCOMPARE(b.sim.sensorMode(1), QString("normal"));

    QCOMPARE(b.sim.sensorFlash(1, 0x100, 256).toHex(), image.toHex());
    // Flash on either side of the written page must still read as erased 0xFF.
    QCOMPARE(b.sim.sensorFlash(1, 0, 0x100), QByteArray(0x100, char(0xFF)));
    QCOMPARE(b.sim.sensorFlash(1, 0x200, 16), QByteArray(16, char(0xFF)));
    const QByteArray whole = b.sim.sensorFlash(1);
    QCOMPARE(whole.size(), 128 * 1024);
    QCOMPARE(whole.mid(0x100, 256), image);
    QCOMPARE(b.sim.state(1).value("sensorVerifies").toInt(), 2);
    // The last page a 16-bit address reaches ends at the flash's end; nothing goes past it.
    QCOMPARE(ask(halfPage(2, 0xFF80, image.left(128))), ack);
    QCOMPARE(b.sim.sensorFlash(1, 128 * 1024 - 128, 128), image.left(128));
    QVERIFY(b.sim.sensorFlash(1, 128 * 1024 - 1, 2).isEmpty());   // outside: refused
}

// Faults per request of the sensor's side, down to one address or one occurrence.
void TestZavsim::sensorFaults_data()
{
    QTest::addColumn<ReplyRule>("rule");
    QTest::addColumn<QList<QByteArray>>("requests");   // dataCode + payload
    QTest::addColumn<QList<QByteArray>>("replies");    // whole frames, empty: none
    const QByteArray ack = frame(QByteArray::fromHex("40"));
    const QByteArray verified = frame(QByteArray::fromHex("1104"));
    const QByteArray page(128, '\x11');
    // The defaults give a rule with ack dataCode 0x40, no payload and occurrence 0. Each row
    // overrides only what it tests.
    auto rule = [](const char *request, const QString &action, int dataCode = 0x40,
                   const QByteArray &payload = QByteArray(), int occurrence = 0) {
        ReplyRule r = makeRule(QByteArray::fromHex(request), action);
        r.dataCode = dataCode;
        r.payload = payload;
        r.occurrence = occurrence;
        return r;
    };
    const QList<QByteArray> twoVerifies{QByteArray::fromHex("11030000"), QByteArray::fromHex("11030040")};
    // Only the second verify is altered: its reply keeps dataCode 0x11 but takes payload 05,
    // giving 1105. The first verify gets the normal 1104.
    QTest::newRow("verify: wrong payload[0] the second time")
        << rule("1103", "reply", 0x11, QByteArray::fromHex("05"), 2) << twoVerifies
        << QList<QByteArray>{verified, frame(QByteArray::fromHex("1105"))};
    QTest::newRow("verify: wrong dataCode")
        << rule("1103", "dataCode", 0x12) << twoVerifies
        << QList<QByteArray>{frame(QByteArray::fromHex("1204")), frame(QByteArray::fromHex("1204"))};
    // The rule matches the second half at word address 0080 only. The same half at address 0 and
    // the first half at 0080 still get their acks.
    QTest::newRow("second half of page 1: no reply")
        << rule("11020080", "none") << QList<QByteArray>{halfPage(2, 0, page), halfPage(2, 128, page), halfPage(1, 128, page)}
        << QList<QByteArray>{ack, QByteArray(), ack};
    QTest::newRow("first half: bad checksum")
        << rule("1101", "badChecksum") << QList<QByteArray>{halfPage(1, 0, page), halfPage(2, 0, page)}
        << QList<QByteArray>{frame(QByteArray::fromHex("40"), 1), ack};
    QTest::newRow("startUpdate: no reply") << rule("1105", "none")
                                           << QList<QByteArray>{QByteArray::fromHex("1105")} << QList<QByteArray>{QByteArray()};
    QTest::newRow("exit refused") << rule("1110", "reply", 0x41)
                                  << QList<QByteArray>{QByteArray::fromHex("1110")}
                                  << QList<QByteArray>{frame(QByteArray::fromHex("41"))};
}

void TestZavsim::sensorFaults()
{
    QFETCH(ReplyRule, rule);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QList<QByteArray>, replies);
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addController(1));
    QVERIFY(b.sim.addRule(1, rule));
    Port port(b.com(1));
    QList<QByteArray> got;
    for (const QByteArray &request : requests) {
        QVERIFY(port.write(frame(request)));
        // Each request is answered or times out before the next one is sent, so got lines up one
        // to one with replies.
        got.append(port.read());
    }
    QCOMPARE(got, replies);
    // A withheld reply still wrote its half page.
    if (rule.action == "none" && rule.request.startsWith(QByteArray::fromHex("1102")))
        QCOMPARE(b.sim.sensorFlash(1, 2 * (128 + 64), 128), QByteArray(128, '\x11'));
}

// times: a run of matches, e.g. no reply to the first k requests, then the normal one.
void TestZavsim::ruleTimes_data()
{
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<int>("times");
    QTest::addColumn<QList<bool>>("answered");
    // occurrence 0 with times 2 withholds the first two replies. occurrence 3 starts at the third
    // request. A times of 100 covers every remaining request.
    QTest::newRow("the first two") << 0 << 2 << QList<bool>{false, false, true, true, true};
    QTest::newRow("the third and fourth") << 3 << 2 << QList<bool>{true, true, false, false, true};
    QTest::newRow("every one from the second") << 2 << 100 << QList<bool>{true, false, false, false, false};
}

void TestZavsim::ruleTimes()
{
    QFETCH(int, occurrence);
    QFETCH(int, times);
    QFETCH(QList<bool>, answered);
    Bench b;
    QVERIFY(b.ok);
    QVERIFY(b.sim.addController(1));
    ReplyRule rule = makeRule(QByteArray::fromHex("2000"), "none");
    rule.occurrence = occurrence;
    rule.times = times;
    QVERIFY(b.sim.addRule(1, rule));
    Port port(b.com(1));
    QList<bool> got;
    for (int i = 0; i < answered.size(); ++i) {
        QVERIFY(port.write(frame(QByteArray::fromHex("2000"))));
        // Only whether any bytes came back is recorded, since a normal 2000 reply is always
        // non-empty.
        got.append(!port.read().isEmpty());
    }
    QCOMPARE(got, answered);
    rule.times = -1;
    // A negative times is refused, so the rule keeps only its earlier, accepted copy.
    QVERIFY(!b.sim.addRule(1, rule));
}

QTEST_GUILESS_MAIN(TestZavsim)
#include "tst_zavsim.moc"
