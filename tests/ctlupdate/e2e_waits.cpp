// The fixed waits of the controller update, read off the simulator's own clock: the request
// before a wait and the request or tool run after it lie at least the wait apart. A run's
// total would hide a wait cut short behind the time the other steps take.
#include <QTest>

#include <algorithm>

#include "e2e_fixture.h"

using namespace e2e;

namespace {

const int bootloaderWaitMs = 5000;   // after enterBootloader, before the first mode query
const int rebootWaitMs = 2000;       // after the reset run, before the port scan

// Something that reached the simulator: a frame on a COM port or a dfu-programmer run.
struct Event {
    qint64 ms;
    QString what;   // "COMn 1001" (dataCode + payload in hex) or "dfu reset"
};

QList<Event> timeline(Simulator &sim)
{
    QList<Event> events;
    for (int port : {1, Run::controllerPort}) {
        const QList<QByteArray> frames = sim.transcript(port);
        const QList<qint64> times = sim.transcriptTimes(port);
        for (int i = 0; i < frames.size() && i < times.size(); ++i)
            events.append({times.at(i), QStringLiteral("COM%1 ").arg(port) + requests({frames.at(i)}).value(0)});
    }
    const QList<QStringList> runs = sim.dfuRuns();
    const QList<qint64> times = sim.dfuRunTimes();
    for (int i = 0; i < runs.size() && i < times.size(); ++i)
        events.append({times.at(i), QStringLiteral("dfu ") + runs.at(i).value(1)});
    std::stable_sort(events.begin(), events.end(),
                     [](const Event &a, const Event &b) { return a.ms < b.ms; });
    return events;
}

QString show(const QList<Event> &events)
{
    QStringList lines;
    for (const Event &e : events)
        lines << QStringLiteral("%1 ms  %2").arg(e.ms - events.first().ms, 6).arg(e.what);
    return lines.join('\n');
}

}   // namespace

class E2eWaits : public QObject
{
    Q_OBJECT
private slots:
    void fixedWaits_data();
    void fixedWaits();
};

void E2eWaits::fixedWaits_data()
{
    QTest::addColumn<bool>("startInBootloader");
    QTest::addColumn<bool>("switchRefused");
    QTest::addColumn<int>("resets");    // reset runs, each followed by the 2 s wait
    QTest::addColumn<int>("switches");  // enterBootloader requests, each followed by the 5 s wait

    QTest::newRow("update from the firmware") << false << false << 1 << 1;
    QTest::newRow("update from the bootloader") << true << false << 2 << 1;
    QTest::newRow("switch to the bootloader refused") << false << true << 1 << 0;
}

void E2eWaits::fixedWaits()
{
    QFETCH(bool, startInBootloader);
    QFETCH(bool, switchRefused);
    QFETCH(int, resets);
    QFETCH(int, switches);

    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    if (startInBootloader)
        QVERIFY(run.sim().setControllerFault("startInBootloader"));
    if (switchRefused)
        QVERIFY(run.sim().addRule(Run::controllerPort, rule("10ae", "dataCode", 0, 0x41)));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    QVERIFY(run.log().last().startsWith(switchRefused ? ">> Update process terminated."
                                                      : ">> Update process successful."));

    const QList<Event> events = timeline(run.sim());
    const QByteArray shown = show(events).toLocal8Bit();
    int resetsSeen = 0;
    int switchesSeen = 0;
    for (int i = 0; i < events.size(); ++i) {
        const Event &e = events.at(i);
        if (e.what == QLatin1String("dfu reset")) {
            // The next thing to arrive is the scan's request on COM1.
            ++resetsSeen;
            QVERIFY2(i + 1 < events.size(), shown.constData());
            const Event &next = events.at(i + 1);
            QVERIFY2(next.what == QLatin1String("COM1 1001"), shown.constData());
            QVERIFY2(next.ms - e.ms >= rebootWaitMs,
                     qPrintable(QStringLiteral("%1 ms after the reset run:\n").arg(next.ms - e.ms) + shown));
            qInfo("reset run to the scan: %lld ms", next.ms - e.ms);
        } else if (e.what == QStringLiteral("COM%1 12").arg(Run::controllerPort)) {
            // enterBootloader; the next thing to arrive is the mode query of the bootloader loop.
            ++switchesSeen;
            QVERIFY2(i + 1 < events.size(), shown.constData());
            const Event &next = events.at(i + 1);
            QVERIFY2(next.what == QLatin1String("dfu get"), shown.constData());
            QVERIFY2(next.ms - e.ms >= bootloaderWaitMs,
                     qPrintable(QStringLiteral("%1 ms after enterBootloader:\n").arg(next.ms - e.ms) + shown));
            qInfo("enterBootloader to the mode query: %lld ms", next.ms - e.ms);
        }
    }
    QCOMPARE(resetsSeen, resets);
    QCOMPARE(switchesSeen, switches);
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eWaits)
#include "e2e_waits.moc"
