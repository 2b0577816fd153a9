// Whole successful runs with the built-in image: the log, the boxes, every request on the
// wire, the flash that the sensor holds afterwards and the controller's set-up.
#include <QTest>
#include <QTextStream>

#include "sensor_fixture.h"

using namespace sensore2e;

namespace {
const int builtInPages = 240;
const int builtInVerifies = 480;
const int flashBytes = 0xF000;   // 0x0000..0xEFFF: the image with the identity line, then 0xFF

QString imageText(MainWindow &window, qint64 sensorId)
{
    QString text;
    QTextStream out(&text);
    window.writeSensorImage(&out, sensorId);
    return text;
}
}   // namespace

class E2eSensorSuccess : public QObject
{
    Q_OBJECT
private slots:
    void success_data();
    void success();
};

void E2eSensorSuccess::success_data()
{
    QTest::addColumn<QByteArray>("sensorId");
    QTest::addColumn<int>("version");
    // The version is only shown: an equal or newer one is reprogrammed all the same.
    QTest::newRow("older") << QByteArray::fromHex("0A0B0C0D0E") << 77;
    QTest::newRow("same, identity 0") << QByteArray::fromHex("0000000000") << 78;
    QTest::newRow("newer, identity all ones") << QByteArray::fromHex("FFFFFFFFFF") << 65535;
}

void E2eSensorSuccess::success()
{
    QFETCH(QByteArray, sensorId);
    QFETCH(int, version);
    const qint64 id = sensorId.toHex().toLongLong(nullptr, 16);

    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addController(sensorId, version));
    run.boxes().answer(BoxDriver::Yes);
    QTest::ignoreMessage(QtDebugMsg, QByteArray::number(id).constData());
    run.press();

    SENSOR_COMPARE_LINES(run.story(), foundAndRead(version)
                                          << progress << ">> ZID Sensor firmware updated to v78."
                                          << progressHidden << ">> Update process successful.");
    const QList<BoxDriver::Showing> showings = run.boxes().showings();
    QCOMPARE(showings.size(), 2);
    QCOMPARE(showings.at(0).title, QString("CONFIRMATION"));
    QCOMPARE(showings.at(0).text, QString("This will change your ZAV ZID Sensor Firmware from v%1 "
                                          "to v78.\nDo not disconnect during process.")
                                      .arg(version));
    QCOMPARE(showings.at(0).informativeText, QString("Are you sure?"));
    QCOMPARE(showings.at(0).buttons, (QStringList{"No", "Yes"}));
    QCOMPARE(showings.at(1).title, QString("ZID Sensor Firmware Update"));
    QCOMPARE(showings.at(1).text, QString("Updating Firmware..."));
    QCOMPARE(showings.at(1).informativeText, QString("Do not disconnect."));
    QCOMPARE(showings.at(1).buttons, QStringList());

    // 1..239 while writing (the last page's second half holds 56 words), 0,0,1,1..239,239
    // while verifying.
    SENSOR_COMPARE_LINES(run.progressSamples(), progressModel(builtInPages, false, builtInVerifies));

    SENSOR_COMPARE_LINES(run.controllerRequests(),
                         updateRequests(builtInPages, builtInVerifies) + setupRequests());

    // On the wire each word goes odd-address byte first; in the flash it is back in place.
    const QByteArray expected = flashFromText(imageText(run.window(), id), flashBytes);
    const QList<QByteArray> frames = run.transcript();
    int halfPages = 0;
    for (const QByteArray &frame : frames) {
        const QByteArray body = frame.mid(4, frame.size() - 6);
        if (body.size() != 132 || body.at(0) != 0x11)
            continue;
        const int word = (quint8(body.at(2)) << 8 | quint8(body.at(3))) + (body.at(1) == 2 ? 64 : 0);
        for (int k = 0; k < 64; ++k) {
            QCOMPARE(body.at(4 + 2 * k), expected.at(2 * (word + k) + 1));
            QCOMPARE(body.at(5 + 2 * k), expected.at(2 * (word + k)));
        }
        ++halfPages;
    }
    QCOMPARE(halfPages, 2 * builtInPages);
    const QByteArray flash = run.sim().sensorFlash(Run::controllerPort);
    QCOMPARE(flash.left(flashBytes), expected);
    QCOMPARE(flash.mid(0xEFE0, 16),
             QByteArray(1, char(0xFF)) + sensorId + QByteArray(10, char(0xFF)));
    QCOMPARE(flash.mid(0xEFF0, 16), QByteArray(16, char(0xFF)));
    QCOMPARE(flash.mid(flashBytes), QByteArray(flash.size() - flashBytes, char(0xFF)));

    QCOMPARE(run.imageFilesSeen().size(), 1);
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eSensorSuccess)
#include "e2e_sensor_success.moc"
