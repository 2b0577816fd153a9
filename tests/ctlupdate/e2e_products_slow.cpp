// A flash run that outlasts its 30 seconds, with the controller answering afterwards: the
// product's own "still functioning" line, and "tmp" left with the whole image.
#include <QFile>
#include <QTest>

#include "e2e_fixture.h"
#include "e2e_products.h"

using namespace e2e;

class E2eProductsSlow : public QObject
{
    Q_OBJECT
private slots:
    void flashNotFinished();
};

void E2eProductsSlow::flashNotFinished()
{
    Run run;
    QVERIFY(run.ready());
    ControllerConfig config;
    // Only the deviceId and controllerId are set, so the scan takes the controller and the image
    // carries a known identity.
    config.deviceId = QString::fromLatin1(expected.deviceId);
    config.controllerId = QByteArray::fromHex("0A0B0C0D0E");
    QVERIFY(run.addControllerOn(expected.port, config));
    // The flash run hangs, so the real 30-second limit runs out before the reset.
    QVERIFY(run.sim().addDfuFault("flash", "hang"));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(), foundAndReadAs(88)
                                       << boxed(title()) << "Error: Could not update Controller (2)."
                                       << expected.afterFlashTimeout
                                       << "Update may or may not be successful." << terminated);

    QFile tmp(run.path("tmp"));
    QVERIFY(tmp.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(tmp.readAll()).split('\n', Qt::SkipEmptyParts);
    // "tmp" holds the whole image: the stored records, the identity record with 0A 0B 0C 0D 0E at
    // address EFE1, and the end record.
    QCOMPARE(lines.size(), expected.storedRecords + 2);
    QCOMPARE(lines.at(0).mid(3, 4), QString("0000"));
    QCOMPARE(lines.at(expected.storedRecords - 1).mid(3, 4), QString(expected.lastRecordAddress));
    QCOMPARE(lines.at(expected.storedRecords), QString(":05EFE1000A0B0C0D0EEF"));
    QCOMPARE(lines.last(), QString(":00000001FF"));
    // The image was left in "tmp" but never written to the controller.
    QVERIFY(!run.sim().flashWritten());
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eProductsSlow)
#include "e2e_products_slow.moc"
