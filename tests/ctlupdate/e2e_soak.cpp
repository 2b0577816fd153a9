// One window, many controller updates in a row: every one succeeds, and the open file
// descriptors, the threads and the resident memory after the last are what they were after
// the first.
#include <QFile>
#include <QTest>

#include "e2e_fixture.h"
#include "tests/common/processstate.h"

using namespace e2e;

namespace {
const int runs = 50;
}   // namespace

class E2eSoak : public QObject
{
    Q_OBJECT
private slots:
    void manyUpdatesInOneWindow();
};

void E2eSoak::manyUpdatesInOneWindow()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    processstate::Held afterFirst;
    for (int n = 1; n <= runs; ++n) {
        run.boxes().answer(BoxDriver::Yes);
        run.press();
        const QStringList story = run.story();
        QStringList expectedEnd = foundAndRead()
            << boxTitle << progressHidden << ">> ZID Controller firmware updated to v89."
            << ">> Update process successful.";
        QCOMPARE(story.size(), n * expectedEnd.size());
        E2E_COMPARE_LINES(story.mid(story.size() - expectedEnd.size()), expectedEnd);
        QVERIFY2(run.leftovers().isEmpty(), qPrintable(QString("run %1: %2").arg(n).arg(run.leftovers().join("; "))));
        QVERIFY(!QFile::exists(run.path("tmp")));
        if (n == 1) {
            bool ok = false;
            afterFirst = processstate::held(&ok);
            QVERIFY2(ok, "a task on Qt's global thread pool did not finish");
        }
    }
    bool ok = false;
    const processstate::Held afterLast = processstate::held(&ok);
    QVERIFY2(ok, "a task on Qt's global thread pool did not finish");
    QCOMPARE(run.sim().dfuRuns().size(), runs * 5);
    processstate::compareHeld(afterFirst, afterLast, runs);
}

QTEST_MAIN(E2eSoak)
#include "e2e_soak.moc"
