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
// Resident memory may wander a little with the allocator's free lists and Qt's caches; a leak
// of a run's buffers, processes or ports times 49 runs is far beyond this.
const qint64 rssSlackKiB = 1024;

struct Held
{
    QStringList fds;
    QStringList threads;
    qint64 rssKiB = -1;
};

// Taken after processstate::endPooledThreads(), so that only what the runs hold is counted.
Held held()
{
    Held h;
    h.fds = processstate::openFdTargets();
    h.threads = processstate::threadNames();
    h.rssKiB = processstate::residentKiB();
    return h;
}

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
    Held afterFirst;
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
            QVERIFY2(processstate::endPooledThreads(), "a task on Qt's global thread pool did not finish");
            afterFirst = held();
        }
    }
    QVERIFY2(processstate::endPooledThreads(), "a task on Qt's global thread pool did not finish");
    const Held afterLast = held();
    qInfo("after run 1: %lld fds, %lld threads, VmRSS %lld KiB; after run %d: %lld fds, %lld threads, "
          "VmRSS %lld KiB", qlonglong(afterFirst.fds.size()), qlonglong(afterFirst.threads.size()),
          afterFirst.rssKiB, runs, qlonglong(afterLast.fds.size()), qlonglong(afterLast.threads.size()),
          afterLast.rssKiB);
    QCOMPARE(run.sim().dfuRuns().size(), runs * 5);
    E2E_COMPARE_LINES(afterLast.threads, afterFirst.threads);
    if (afterLast.fds.size() != afterFirst.fds.size()) {
        qWarning().noquote() << "after run 1:\n  " + afterFirst.fds.join("\n  ")
                             << "\nafter the last run:\n  " + afterLast.fds.join("\n  ");
    }
    QCOMPARE(afterLast.fds.size(), afterFirst.fds.size());
    QVERIFY(afterFirst.rssKiB > 0);
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory in quarantine, so the resident size says nothing there.
    QVERIFY2(afterLast.rssKiB - afterFirst.rssKiB <= rssSlackKiB,
             qPrintable(QString("VmRSS grew by %1 KiB").arg(afterLast.rssKiB - afterFirst.rssKiB)));
#endif
}

QTEST_MAIN(E2eSoak)
#include "e2e_soak.moc"
