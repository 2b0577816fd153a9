// "tmp" on a file system that fails: full part of the way through the image, or mounted
// read-only (the tests run as root, for whom permission bits do not stop a write). Either way
// the image is never erased onto the controller and the run ends on the line with (0).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "e2e_fixture.h"
#include "tests/common/tmpfsmount.h"

using namespace e2e;

namespace {

const QStringList lines = QStringList(foundAndRead())
    << boxTitle << "Error: Could not update Controller (0)." << "Update not performed."
    << ">> Controller still functioning normally." << terminated;

}   // namespace

class E2eTmpDisk : public QObject
{
    Q_OBJECT
private slots:
    void imageNotWritten_data();
    void imageNotWritten();
};

void E2eTmpDisk::imageNotWritten_data()
{
    QTest::addColumn<bool>("readOnly");
    // 16 KiB: room for the first part of the image (about 80 KB) and no more.
    QTest::newRow("file system full halfway") << false;
    QTest::newRow("read-only directory") << true;
}

void E2eTmpDisk::imageNotWritten()
{
    QFETCH(bool, readOnly);
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    const QString work = run.path("work");
    TmpfsMount mounted(work);
    const QString error = mounted.mount("size=16k,mode=0755");
    if (!error.isEmpty())
        QSKIP(qPrintable("a tmpfs cannot be mounted here: " + error));
    QVERIFY(Simulator::installDfuStandin(work));
    if (readOnly) {
        const QString roError = mounted.remountReadOnly();
        QVERIFY2(roError.isEmpty(), qPrintable(roError));
    }
    QVERIFY(QDir::setCurrent(work));
    const QByteArray flashBefore = run.sim().flashImage();

    run.boxes().answer(BoxDriver::Yes);
    run.press();
    QVERIFY(QDir::setCurrent(run.path(QString())));
    E2E_COMPARE_LINES(run.story(), lines);
    // Nothing erased, nothing flashed from a shortened image.
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, getRun, resetRun}));
    QVERIFY(!run.sim().flashWritten());
    QCOMPARE(run.sim().flashImage(), flashBefore);
    QCOMPARE(run.sim().controllerMode(), QString("firmware"));
    if (readOnly) {
        QVERIFY(!QFile::exists(work + "/tmp"));
    } else {
        // What fitted stays, as "tmp" does after this way out; the next update overwrites it.
        const qint64 kept = QFileInfo(work + "/tmp").size();
        QVERIFY2(kept > 0 && kept <= 16 * 1024, qPrintable(QString::number(kept)));
    }
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eTmpDisk)
#include "e2e_tmpdisk.moc"
