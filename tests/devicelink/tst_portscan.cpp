// The port scan against simulated devices: which port is handed back, every diagnostic line
// in order, and that no port is left open.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <cerrno>
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "devicelink/packet.h"
#include "devicelink/portscan.h"
#include "tests/common/simclient.h"
#include "tools/zavsim/wireframe.h"

using Setup = std::function<bool(Simulator &)>;
// Setup callbacks add the simulated devices for one row and return false when any step fails, so
// the row stops before the scan runs.
Q_DECLARE_METATYPE(Setup)

namespace {

// The scan writes its handle here; finding it unchanged after a failed scan shows the caller's
// handle was left alone, and finding it changed after a success shows one was handed back.
const HANDLE untouched = reinterpret_cast<HANDLE>(0x5ca1ab1e);

// Gives the expected lines for COMfrom..COMto when none of those ports can be opened; a from above
// to gives an empty list.
QStringList cannotOpen(int from, int to)
{
    QStringList lines;
    for (int n = from; n <= to; ++n)
        lines << QStringLiteral("Couldn't open COM%1").arg(n);
    return lines;
}

// Builds a reply rule for requests starting with the bytes given, with an action for the simulator
// and, for actions such as "stray" and "raw", the bytes that action uses.
ReplyRule rule(const QString &action, const QByteArray &bytes = QByteArray())
{
    ReplyRule r;
    r.request = QByteArray::fromHex("1001");
    r.action = action;
    r.bytes = bytes;
    return r;
}

// A frame of length 128 as the scan expects, from its 128 counted bytes.
QByteArray statusFrame(const QByteArray &counted)
{
    return wire::frame(counted);
}

// The terminal whose settings can no longer be read once a caller holds it, as when a device
// goes away between the open and GetCommState; 0: none.
dev_t unreadableTerminal = 0;

// Marks COMport so that reading its settings fails once the port is held for exclusive use. stat
// follows the COMn link, so st_rdev is the terminal's device number. A missing link returns false,
// which fails the row's setup. Only one terminal can be marked at a time.
bool settingsUnreadable(Simulator &sim, int port)
{
    struct stat st;
    const QByteArray link = QFile::encodeName(sim.comDir() + QStringLiteral("/COM%1").arg(port));
    if (::stat(link.constData(), &st) != 0)
        return false;
    unreadableTerminal = st.st_rdev;
    return true;
}

} // namespace

// In place of the C library's for this test: the open reads the settings before it takes the
// terminal for exclusive use, GetCommState after, so only GetCommState fails.
extern "C" int tcgetattr(int fd, struct termios *tio)
{
    using Real = int (*)(int, struct termios *);
    // This is looked up once; RTLD_NEXT finds the next tcgetattr after this one, the C library's.
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcgetattr"));
    struct stat st;
    int exclusive = 0;
    // The call fails only on the marked terminal while its exclusive flag is set. The same
    // terminal read before the flag is set, or any other terminal, goes through to the real call.
    if (unreadableTerminal && ::fstat(fd, &st) == 0 && st.st_rdev == unreadableTerminal
        && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        // EIO is what a device that has gone away would give.
        errno = EIO;
        return -1;
    }
    return real(fd, tio);
}

// Each data row builds devices on pseudo-terminals and runs the scan with its printed output
// captured. It then checks the result, the lines, which ports are still held and, on success, that
// the port found still works for another exchange.
class TestPortScan : public QObject
{
    Q_OBJECT

private:
    // Runs findDevice (or the scan of `profile`) with standard output going to a file; returns
    // the lines printed.
    static QStringList scan(const QString &dir, int *result, HANDLE *port,
                            const ScanProfile *profile = nullptr)
    {
        const QString path = dir + QStringLiteral("/stdout.txt");
        // Anything already buffered is flushed first, so it reaches the real standard output and
        // not the file.
        fflush(stdout);
        // A copy of descriptor 1 is kept so standard output can be put back after the scan.
        const int saved = dup(1);
        FILE *file = fopen(path.toLocal8Bit().constData(), "w");
        if (!file || saved < 0)
            return {QStringLiteral("(could not capture stdout)")};
        // From here on descriptor 1 is the file, so whatever the scan prints lands in it.
        dup2(fileno(file), 1);
        *result = profile ? findDeviceWith(*profile, port) : ::findDevice(port);
        // The scan's buffered output must reach the file before descriptor 1 points back at the
        // original output.
        fflush(stdout);
        dup2(saved, 1);
        ::close(saved);
        fclose(file);

        QFile out(path);
        out.open(QIODevice::ReadOnly);
        const QByteArray text = out.readAll();
        // No output gives an empty list, which is what rows without expected lines compare
        // against.
        if (text.isEmpty())
            return {};
        // Each printed line ends in a line feed, so the split leaves an empty element after the
        // last line; removeLast drops it.
        QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
        if (!text.endsWith('\n'))
            lines << QStringLiteral("(last line without a line feed)");
        lines.removeLast();
        return lines;
    }

private slots:
    // Clears the marked terminal, so a row that used settingsUnreadable does not make GetCommState
    // fail in later rows.
    void cleanup() { unreadableTerminal = 0; }

    void findDevice_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QList<int>>("ports");    // ports that carry a device
        QTest::addColumn<int>("found");           // 0: none
        QTest::addColumn<QStringList>("lines");

        // COM1 stays silent and COM2 echoes the request back, so the length read is the request's
        // own, 2 rather than 128. The scan stops at COM3, so COM4 is never tried and prints no
        // line.
        QTest::newRow("controller on COM3 behind two other devices")
            << Setup([](Simulator &s) {
                   return s.addDevice(1, "silent") && s.addDevice(2, "echo") && s.addController(3)
                       && s.addDevice(4, "echo");
               })
            << QList<int>{1, 2, 3, 4} << 3
            << QStringList{"Couldn't get sync bytes in COM1", "Packet length not right in COM2, Length 2",
                           "REZUDU found on COM3"};
        // The scan stops at the first controller, so COM5 is never opened.
        QTest::newRow("two controllers: the lower port wins")
            << Setup([](Simulator &s) { return s.addController(2) && s.addController(5); })
            << QList<int>{2, 5} << 2 << cannotOpen(1, 1) + QStringList{"REZUDU found on COM2"};
        // This scan tries only COM1 to COM19, and each port it cannot open prints a line.
        QTest::newRow("controller on COM20 is out of reach")
            << Setup([](Simulator &s) { return s.addController(20); }) << QList<int>{20} << 0
            << cannotOpen(1, 19);
        QTest::newRow("no device at all") << Setup([](Simulator &) { return true; }) << QList<int>{}
                                          << 0 << cannotOpen(1, 19);
        QTest::newRow("echoing device")
            << Setup([](Simulator &s) { return s.addDevice(1, "echo"); }) << QList<int>{1} << 0
            << QStringList{"Packet length not right in COM1, Length 2"} + cannotOpen(2, 19);
        // A controller answering with another device name is rejected and released, and the scan
        // goes on to the next port.
        QTest::newRow("second product's controller is passed over")
            << Setup([](Simulator &s) {
                   ControllerConfig other;
                   other.deviceId = QStringLiteral("REVEDA");
                   return s.addController(1, other) && s.addController(2);
               })
            << QList<int>{1, 2} << 2
            << QStringList{"Device not REZUDU in COM1", "REZUDU found on COM2"};
        // The open and the exclusive hold on COM1 succeed, and only GetCommState fails; checkScan
        // still requires the port to be free afterwards.
        QTest::newRow("port whose settings cannot be read")
            << Setup([](Simulator &s) {
                   return s.addController(1) && settingsUnreadable(s, 1) && s.addController(2);
               })
            << QList<int>{1, 2} << 2 << QStringList{"Couldn't get COM1 state", "REZUDU found on COM2"};
        QTest::newRow("one stray byte costs one sync try")
            << Setup([](Simulator &s) {
                   return s.addController(1) && s.addRule(1, rule("stray", QByteArray::fromHex("00")));
               })
            << QList<int>{1} << 1 << QStringList{"REZUDU found on COM1"};
        // With three stray bytes in front, no sync pair turns up within the tries, so COM1 fails
        // even though a valid reply follows.
        QTest::newRow("three stray bytes use up the sync tries")
            << Setup([](Simulator &s) {
                   return s.addController(1) && s.addRule(1, rule("stray", QByteArray::fromHex("000000")));
               })
            << QList<int>{1} << 0 << QStringList{"Couldn't get sync bytes in COM1"} + cannotOpen(2, 19);
        // The stray byte and the first 0x33 pass as the sync pair. The second 0x33 then becomes
        // the length's high byte and the next byte its low byte: 0x3300 = 13056.
        QTest::newRow("stray 0x33 shifts the reply")
            << Setup([](Simulator &s) {
                   return s.addController(1) && s.addRule(1, rule("stray", QByteArray::fromHex("33")));
               })
            << QList<int>{1} << 0
            << QStringList{"Packet length not right in COM1, Length 13056"} + cannotOpen(2, 19);
        QTest::newRow("bad checksum")
            << Setup([](Simulator &s) { return s.addController(1) && s.addRule(1, rule("badChecksum")); })
            << QList<int>{1} << 0 << QStringList{"Checksum didn't match in COM1"} + cannotOpen(2, 19);
        QTest::newRow("silent device")
            << Setup([](Simulator &s) { return s.addDevice(1, "silent"); }) << QList<int>{1} << 0
            << QStringList{"Couldn't get sync bytes in COM1"} + cannotOpen(2, 19);
        QTest::newRow("reply of the wrong length")
            << Setup([](Simulator &s) {
                   // The length counts the data code as well as the payload: 1 + 100 = 101.
                   ReplyRule r = rule("reply");
                   r.dataCode = 0x10;
                   r.payload = QByteArray(100, 'x');
                   return s.addController(1) && s.addRule(1, r);
               })
            << QList<int>{1} << 0
            << QStringList{"Packet length not right in COM1, Length 101"} + cannotOpen(2, 19);
        // No low byte comes: the missing byte counts as 0 in the Length printed.
        QTest::newRow("length low byte missing")
            << Setup([](Simulator &s) {
                   // Only 0x01 follows the sync pair, taken as the high byte: 0x01 × 256 = 256.
                   return s.addController(1) && s.addRule(1, rule("raw", QByteArray::fromHex("333301")));
               })
            << QList<int>{1} << 0
            << QStringList{"Packet length not right in COM1, Length 256"} + cannotOpen(2, 19);
        QTest::newRow("length high byte missing")
            << Setup([](Simulator &s) {
                   return s.addController(1) && s.addRule(1, rule("raw", QByteArray::fromHex("3333")));
               })
            << QList<int>{1} << 0
            << QStringList{"Couldn't get length high byte in COM1"} + cannotOpen(2, 19);
        // A well-formed reply of 12 + 6 + 110 = 128 counted bytes, the length the scan expects,
        // with REZUDU after the first 12 bytes.
        const QByteArray whole = statusFrame(QByteArray(12, '\x10') + "REZUDU" + QByteArray(110, '\0'));
        // Sixty bytes stop partway through the payload.
        QTest::newRow("reply cut in the payload")
            << Setup([whole](Simulator &s) { return s.addController(1) && s.addRule(1, rule("raw", whole.left(60))); })
            << QList<int>{1} << 0
            << QStringList{"Didn't get all data in payload in COM1"} + cannotOpen(2, 19);
        QTest::newRow("checksum high byte missing")
            << Setup([whole](Simulator &s) {
                   // Dropping the last two bytes removes both checksum bytes, so the high byte is
                   // the first one missing; the next row drops only one byte, the low one.
                   return s.addController(1) && s.addRule(1, rule("raw", whole.left(whole.size() - 2)));
               })
            << QList<int>{1} << 0
            << QStringList{"Didn't get checksum high byte in COM1"} + cannotOpen(2, 19);
        QTest::newRow("checksum low byte missing")
            << Setup([whole](Simulator &s) {
                   return s.addController(1) && s.addRule(1, rule("raw", whole.left(whole.size() - 1)));
               })
            << QList<int>{1} << 0
            << QStringList{"Didn't get checksum low byte in COM1"} + cannotOpen(2, 19);
        // The same frame sent whole is accepted, which shows the cut rows fail only because of
        // what they leave out.
        QTest::newRow("a hand-made reply identifies the controller")
            << Setup([whole](Simulator &s) { return s.addController(1) && s.addRule(1, rule("raw", whole)); })
            << QList<int>{1} << 1 << QStringList{"REZUDU found on COM1"};
    }

    void findDevice() { checkScan(nullptr); }

    // The second product's scan: COM1..COM50, "REVEDA", and no line for a port that does not
    // open nor for the port found.
    void dovezScan_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QList<int>>("ports");
        QTest::addColumn<int>("found");
        QTest::addColumn<QStringList>("lines");

        ControllerConfig dovez;
        dovez.deviceId = QStringLiteral("REVEDA");
        // No line is printed for the unopened COM1..COM41, nor for the port found.
        QTest::newRow("controller on COM42 alone")
            << Setup([dovez](Simulator &s) { return s.addController(42, dovez); }) << QList<int>{42}
            << 42 << QStringList();
        QTest::newRow("controller on COM50 behind other devices")
            << Setup([dovez](Simulator &s) {
                   return s.addDevice(1, "silent") && s.addDevice(2, "echo") && s.addController(50, dovez);
               })
            << QList<int>{1, 2, 50} << 50
            << QStringList{"Couldn't get sync bytes in COM1", "Packet length not right in COM2, Length 2"};
        // A controller carrying the first product's name is rejected, and the scan goes on to
        // COM42.
        QTest::newRow("first product's controller is never taken")
            << Setup([dovez](Simulator &s) { return s.addController(3) && s.addController(42, dovez); })
            << QList<int>{3, 42} << 42 << QStringList{"Device not REVEDA in COM3"};
        // GetCommState fails in the same way as in findDevice_data, but this scan prints nothing
        // for it.
        QTest::newRow("port whose settings cannot be read, without a line")
            << Setup([dovez](Simulator &s) {
                   return s.addController(1, dovez) && settingsUnreadable(s, 1) && s.addController(2, dovez);
               })
            << QList<int>{1, 2} << 2 << QStringList();
        QTest::newRow("first product's controller only")
            << Setup([](Simulator &s) { return s.addController(7); }) << QList<int>{7} << 0
            << QStringList{"Device not REVEDA in COM7"};
        // COM51 is one past the last port this scan tries.
        QTest::newRow("controller on COM51 is out of reach")
            << Setup([dovez](Simulator &s) { return s.addController(51, dovez); }) << QList<int>{51}
            << 0 << QStringList();
        QTest::newRow("no device at all")
            << Setup([](Simulator &) { return true; }) << QList<int>{} << 0 << QStringList();
        QTest::newRow("bad checksum")
            << Setup([dovez](Simulator &s) {
                   return s.addController(9, dovez) && s.addRule(9, rule("badChecksum"));
               })
            << QList<int>{9} << 0 << QStringList{"Checksum didn't match in COM9"};
    }

    // Passing the second product's profile makes scan() call findDeviceWith instead of findDevice.
    void dovezScan() { checkScan(&dovezScanProfile); }

private:
    // Runs the current row for either scan: it builds the simulator, captures the scan, checks the
    // ports, and then uses the port found for a further exchange.
    void checkScan(const ScanProfile *profile)
    {
        QFETCH(Setup, setup);
        QFETCH(QList<int>, ports);
        QFETCH(int, found);
        QFETCH(QStringList, lines);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Simulator sim(dir.path());
        QVERIFY(sim.start());
        QVERIFY(setup(sim));

        HANDLE port = untouched;
        // 99 is neither 0 nor -1, so the compare below fails if the scan never sets result.
        int result = 99;
        const QStringList printed = scan(dir.path(), &result, &port, profile);
        QCOMPARE(printed, lines);
        QCOMPARE(result, found ? 0 : -1);

        // Every port that failed is closed again; only the one handed back is held.
        for (int n : ports)
            QVERIFY2(portFree(n) == (n != found), qPrintable(QStringLiteral("COM%1").arg(n)));
        // Ports above the one found are never touched.
        for (int n : ports)
            if (found && n > found)
                QVERIFY(sim.transcript(n).isEmpty());

        // When nothing is found, the handle must come back exactly as it was passed in.
        if (!found) {
            QCOMPARE(port, untouched);
            return;
        }
        QVERIFY(port != untouched && port != INVALID_HANDLE_VALUE);
        const QList<QByteArray> requests = sim.transcript(found);
        QVERIFY(!requests.isEmpty());
        // The last request sent to the found port is the one whose reply identified it; its bytes
        // are checked exactly.
        QCOMPARE(requests.last().toHex(), QByteArray("3333000210010011"));

        // The reply was consumed whole: the line is quiet for the caller's first request.
        Packet packet;
        // A request like the scan's. If part of the identifying reply were still on the line,
        // receivePacket would start on those bytes instead of on this request's reply.
        packet.dataCode = 0x10;
        packet.length = 1;
        packet.payload[0] = 0x01;
        QCOMPARE(sendPacket(&packet, &port), 0);
        QCOMPARE(receivePacket(&packet, &port), 0);
        QCOMPARE(int(packet.length), 127);
        // closeDevice must release the port, so it counts as free again afterwards.
        closeDevice(&port);
        QVERIFY(portFree(found));
    }

private slots:
    // Both products are run; only the first prints lines here.
    void heldPortIsSkipped_data()
    {
        QTest::addColumn<bool>("dovez");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("first product") << false
                                       << QStringList{"Couldn't open COM1", "REZUDU found on COM2"};
        QTest::newRow("second product, without a line") << true << QStringList();
    }

    // A port another program holds is skipped as one that cannot be opened.
    void heldPortIsSkipped()
    {
        QFETCH(bool, dovez);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Simulator sim(dir.path());
        QVERIFY(sim.start());
        ControllerConfig config;
        if (dovez)
            config.deviceId = QStringLiteral("REVEDA");
        QVERIFY(sim.addController(1, config) && sim.addController(2, config));

        // Share mode 0 opens COM1 for exclusive use here, so the scan's own open of COM1 fails.
        HANDLE held = CreateFileA("\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        HANDLE port = untouched;
        int result = 99;
        const QStringList printed = scan(dir.path(), &result, &port, dovez ? &dovezScanProfile : nullptr);
        // The handle is released before the compares, because a failing QCOMPARE returns from the
        // test and would leave COM1 held.
        CloseHandle(held);
        QCOMPARE(printed, lines);
        QCOMPARE(result, 0);
        // An empty transcript shows the scan never wrote to the held port.
        QVERIFY(sim.transcript(1).isEmpty());
        closeDevice(&port);
    }
};

QTEST_GUILESS_MAIN(TestPortScan)
#include "tst_portscan.moc"
