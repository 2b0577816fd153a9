// Faults in the middle of a sensor update: the controller pulled out (its COM port vanishes, as
// an unplugged USB device's does) during the scan, during the half pages and during the
// verifies, and a controller that stops answering halfway through the pages or the verifies.
// Each run ends with the lines of that point after the attempts its request allows, holds no
// port and leaves no image file, and a second press in the same window, with the device back,
// updates the sensor.
//
// Built twice: e2e_sensor_faults (the device pulled out: the reads fail at once) and, with
// ZAV_SENSOR_FAULTS_SILENT, e2e_sensor_faults_silent (every attempt waits out its second: slow).
#include <QDir>
#include <QFile>
#include <QTest>

#include "sensor_fixture.h"

using namespace sensore2e;

Q_DECLARE_METATYPE(ReplyRule)

namespace {

const int builtInPages = 240;
const int builtInVerifies = 480;
const char *const sensorIdDebug = "43135012110";   // 0A0B0C0D0E, as the run writes it to qDebug

// The terminals this process holds open: a port handle that outlived its run shows here even
// when its COM link is gone with the device.
QStringList terminalsHeld()
{
    QStringList out;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(QLatin1String("/dev/pts/")) || target == QLatin1String("/dev/ptmx"))
            out << fd + QStringLiteral(" -> ") + target;
    }
    return out;
}

QString hex4(int value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

// The requests of a run up to the first half of `page` (not the page's second half).
QStringList upToFirstHalf(int page)
{
    return programmingRequests() + pageRequests(0, page) + QStringList{"1101" + hex4(128 * page)};
}

QStringList successRun()
{
    return foundAndRead() + succeeded();
}

QStringList successRequests()
{
    return updateRequests(builtInPages, builtInVerifies) + setupRequests();
}

// Every request from the `first`-th on (counted over all requests the controller receives,
// the scan's included) goes unanswered: a controller that has stopped answering.
ReplyRule silentFrom(int first)
{
    ReplyRule r = rule("", "none", first);
    r.times = 1000000;
    return r;
}

ReplyRule unplugAt(const char *requestHex, int occurrence, int ms = 0)
{
    ReplyRule r = rule(requestHex, "unplug", occurrence);
    r.ms = ms;
    return r;
}

// The second press, with the device back and no rule left: the whole successful road.
void secondRunSucceeds(Run &run, const QStringList &firstStory, const QStringList &firstRequests)
{
    QVERIFY(run.sim().clearRules(Run::controllerPort));
    QVERIFY(run.sim().plugIn(Run::controllerPort));
    run.boxes().answer(BoxDriver::Yes);
    QTest::ignoreMessage(QtDebugMsg, sensorIdDebug);
    run.press();
    SENSOR_COMPARE_LINES(run.story(), firstStory + successRun());
    SENSOR_COMPARE_LINES(run.controllerRequests(), firstRequests + successRequests());
    QCOMPARE(run.sim().sensorMode(Run::controllerPort), QString("normal"));
    QCOMPARE(run.leftovers(), QStringList());
}

// One faulty run answered Yes: its log after the confirmation must be `storyTail` and its
// requests after the sensor status `requestsTail`; then the second run.
void faultThenSuccess(const ReplyRule &fault, const QStringList &storyTail,
                      const QStringList &requestsTail)
{
    const QStringList terminalsBefore = terminalsHeld();
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    QVERIFY(run.addRule(fault));
    run.boxes().answer(BoxDriver::Yes);
    QTest::ignoreMessage(QtDebugMsg, sensorIdDebug);
    run.press();
    const QStringList first = foundAndRead() + storyTail;
    SENSOR_COMPARE_LINES(run.story(), first);
    const QStringList sent = statusRequests() + requestsTail;
    SENSOR_COMPARE_LINES(run.controllerRequests(), sent);
    QCOMPARE(run.imageFilesSeen().size(), 1);
    QCOMPARE(run.leftovers(), QStringList());
    QCOMPARE(terminalsHeld(), terminalsBefore);
    secondRunSucceeds(run, first, sent);
    QCOMPARE(terminalsHeld(), terminalsBefore);
}

}   // namespace

// The controller pulled out: every read on its port fails at once, so each request's attempts
// run out in a moment, and the exit request and the set-up find no controller.
class E2eSensorFaults : public QObject
{
    Q_OBJECT
private slots:
    void unpluggedDuringScan();
    void unplugged_data();
    void unplugged();
};

// Pulled out as the scan asks who it is: no controller; the set-up's scan finds none either.
void E2eSensorFaults::unpluggedDuringScan()
{
    const QStringList terminalsBefore = terminalsHeld();
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    QVERIFY(run.addRule(unplugAt("1001", 1)));
    run.press();
    const QStringList first{"Error: No UC attached.", notPerformed, terminated};
    SENSOR_COMPARE_LINES(run.story(), first);
    SENSOR_COMPARE_LINES(run.controllerRequests(), QStringList{"1001"});
    QCOMPARE(run.imageFilesSeen(), QStringList());
    QCOMPARE(run.leftovers(), QStringList());
    QCOMPARE(terminalsHeld(), terminalsBefore);
    secondRunSucceeds(run, first, {"1001"});
    QCOMPARE(terminalsHeld(), terminalsBefore);
}

void E2eSensorFaults::unplugged_data()
{
    QTest::addColumn<ReplyRule>("fault");
    QTest::addColumn<QStringList>("story");   // after the confirmation
    QTest::addColumn<QStringList>("sent");    // after the sensor status
    // The exit request cannot be written to a port that is gone, and the set-up's scan finds
    // no controller: neither reaches the transcript.
    const QString page120 = "1102" + hex4(128 * 120);
    QTest::newRow("at the first half of page 120")
        << unplugAt("1101", 121) << failedPage() << upToFirstHalf(120);
    QTest::newRow("at the second half of page 120")
        << unplugAt("1102", 121) << failedPage(100) << upToFirstHalf(120) + QStringList{page120};
    // Pulled out while the attempts are waiting: a few full seconds, then the rest at once.
    QTest::newRow("2.5 s after the second half of page 120")
        << unplugAt("1102", 121, 2500) << failedPage(100) << upToFirstHalf(120) + QStringList{page120};
    QTest::newRow("at the verify of block 240")
        << unplugAt("1103", 241) << failedVerify(500)
        << programmingRequests() + pageRequests(0, builtInPages) + verifyRequests(0, 241);
    QTest::newRow("2.5 s after the verify of block 240")
        << unplugAt("1103", 241, 2500) << failedVerify(500)
        << programmingRequests() + pageRequests(0, builtInPages) + verifyRequests(0, 241);
}

void E2eSensorFaults::unplugged()
{
    QFETCH(ReplyRule, fault);
    QFETCH(QStringList, story);
    QFETCH(QStringList, sent);
    faultThenSuccess(fault, story, sent);
}

// A controller that stops answering and stays on its port: every attempt waits its second.
// The exit request goes out (and, unanswered, changes nothing in the log); the set-up's scan
// gets no answer and ends silently.
class E2eSensorFaultsSilent : public QObject
{
    Q_OBJECT
private slots:
    void stopsAnswering_data();
    void stopsAnswering();
};

void E2eSensorFaultsSilent::stopsAnswering_data()
{
    QTest::addColumn<int>("firstUnanswered");   // over all requests, the scan's "1001" first
    QTest::addColumn<QStringList>("story");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("attempts");          // of the request that fails
    const QStringList exitAndScan{"1110", "1001"};
    // 1001, 2023, 2000, 10ae, 1100, 1105, then two half pages a page: 248 is page 120's second half.
    QTest::newRow("from the second half of page 120")
        << 6 + 2 * 120 + 2 << failedPage(100)
        << upToFirstHalf(120) + QStringList{"1102" + hex4(128 * 120)} + exitAndScan << 100;
    // After the 480 half pages, 727 is the verify of block 240.
    QTest::newRow("from the verify of block 240")
        << 6 + 2 * builtInPages + 241 << failedVerify(500)
        << programmingRequests() + pageRequests(0, builtInPages) + verifyRequests(0, 241) + exitAndScan
        << 500;
}

void E2eSensorFaultsSilent::stopsAnswering()
{
    QFETCH(int, firstUnanswered);
    QFETCH(QStringList, story);
    QFETCH(QStringList, sent);
    QFETCH(int, attempts);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    QVERIFY(run.addRule(silentFrom(firstUnanswered)));
    run.boxes().answer(BoxDriver::Yes);
    QTest::ignoreMessage(QtDebugMsg, sensorIdDebug);
    run.press();
    const QStringList first = foundAndRead() + story;
    SENSOR_COMPARE_LINES(run.story(), first);
    const QStringList requestsFirst = statusRequests() + sent;
    SENSOR_COMPARE_LINES(run.controllerRequests(), requestsFirst);
    // Each attempt is 20 one-byte reads of 50 ms, beside the 3 s wait after cmd20_23 (the
    // set-up found no controller, so its wait never came). The exit request was received:
    // the sensor is out of programming mode.
    QVERIFY2(run.elapsedMs() >= attempts * 1000 + 3000, qPrintable(QString::number(run.elapsedMs())));
    QCOMPARE(run.sim().sensorMode(Run::controllerPort), QString("normal"));
    QCOMPARE(run.imageFilesSeen().size(), 1);
    QCOMPARE(run.leftovers(), QStringList());
    secondRunSucceeds(run, first, requestsFirst);
}

#ifdef ZAV_SENSOR_FAULTS_SILENT
QTEST_MAIN(E2eSensorFaultsSilent)
#else
QTEST_MAIN(E2eSensorFaults)
#endif
#include "e2e_sensor_faults.moc"
