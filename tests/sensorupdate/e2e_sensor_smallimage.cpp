// Where a small image ends (built once per shape with its own stored table, smallimage.cpp):
// at the end of a page, inside a first half, at the end of a first half. The pages sent, the
// verify requests, the progress texts and the flash follow where the data ends.
#include <QTest>
#include <QTextStream>

#include "sensor_fixture.h"

using namespace sensore2e;

class E2eSensorSmallImage : public QObject
{
    Q_OBJECT
private slots:
    void imageEnd();
};

void E2eSensorSmallImage::imageEnd()
{
    const int pages = ZAV_SMALL_PAGES;
    const bool lastSecondFull = ZAV_SMALL_LAST_SECOND_FULL;
    const int verifies = ZAV_SMALL_VERIFIES;

    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController());
    run.boxes().answer(BoxDriver::Yes);
    QTest::ignoreMessage(QtDebugMsg, "43135012110");
    run.press();

    SENSOR_COMPARE_LINES(run.story(), foundAndRead() + succeeded());
    SENSOR_COMPARE_LINES(run.progressSamples(), progressModel(pages, lastSecondFull, verifies));
    SENSOR_COMPARE_LINES(run.controllerRequests(), updateRequests(pages, verifies) + setupRequests());

    // The records' data in their order, the identity line right behind the stored records;
    // a half page past the data goes out as 0xFF.
    QString text;
    QTextStream out(&text);
    run.window().writeSensorImage(&out, 0x0A0B0C0D0ELL);
    const int size = 256 * (pages + 1);
    const QByteArray expected = flashFromText(text, size);
    QCOMPARE(run.sim().sensorFlash(Run::controllerPort).left(size), expected);
    const QByteArray identityLine = QByteArray::fromHex("FF0A0B0C0D0E") + QByteArray(10, char(0xFF));
    QCOMPARE(expected.mid(16 * ZAV_SMALL_IMAGE_RECORDS, 16), identityLine);
    const QList<QByteArray> frames = run.transcript();
    const QByteArray lastHalf = frames.at(2 + 3 + 2 * pages);   // status, stage D, the half pages
    QCOMPARE(lastHalf.mid(4, 4).toHex(), ("1102" + QString("%1").arg(128 * (pages - 1), 4, 16, QLatin1Char('0'))).toLatin1());
    if (!lastSecondFull)
        QCOMPARE(lastHalf.mid(8, 128), QByteArray(128, char(0xFF)));
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eSensorSmallImage)
#include "e2e_sensor_smallimage.moc"
