// One window, many sensor updates in a row: every one succeeds, and the open file descriptors
// and the resident memory after the last are what they were after the first.
#include <QTest>

#include "sensor_fixture.h"
#include "tests/common/processstate.h"

using namespace sensore2e;

namespace {

// The number of updates pressed in the one window; the loop below counts from 1 to it.
const int runs = 50;
const int builtInPages = 240;
// The built-in image's page and verify counts for updateRequests; 480 is twice 240.
const int builtInVerifies = 480;
}   // namespace

class E2eSensorSoak : public QObject
{
    Q_OBJECT
private slots:
    void manyUpdatesInOneWindow();
};

void E2eSensorSoak::manyUpdatesInOneWindow()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    const QStringList oneRun = foundAndRead() + succeeded();
    const QStringList oneRunRequests = updateRequests(builtInPages, builtInVerifies) + setupRequests();
    // Filled after the first run, not before it, so anything the first update sets up once is
    // already part of the baseline.
    processstate::Held afterFirst;
    for (int n = 1; n <= runs; ++n) {
        // The transcript and progress samples are cleared each run so that the request check sees
        // only this run, while the story keeps growing.
        run.sim().clearTranscript(Run::controllerPort);
        run.clearProgressSamples();
        run.boxes().answer(BoxDriver::Yes);
        // Each ignoreMessage covers one occurrence, so it is set again for every run.
        QTest::ignoreMessage(QtDebugMsg, "43135012110");
        run.press();
        const QStringList story = run.story();
        // After run n the story holds n copies of one run's lines; only the newest copy is
        // compared.
        QCOMPARE(story.size(), n * oneRun.size());
        SENSOR_COMPARE_LINES(story.mid(story.size() - oneRun.size()), oneRun);
        SENSOR_COMPARE_LINES(run.controllerRequests(), oneRunRequests);
        const QStringList left = run.leftovers();
        QVERIFY2(left.isEmpty(), qPrintable(QString("run %1: %2").arg(n).arg(left.join("; "))));
        if (n == 1) {
            bool ok = false;
            afterFirst = processstate::held(&ok);
            QVERIFY2(ok, "a task on Qt's global thread pool did not finish");
        }
    }
    bool ok = false;
    const processstate::Held afterLast = processstate::held(&ok);
    QVERIFY2(ok, "a task on Qt's global thread pool did not finish");
    processstate::compareHeld(afterFirst, afterLast, runs);
}

QTEST_MAIN(E2eSensorSoak)
#include "e2e_sensor_soak.moc"
