// The roads on which the two controller products differ only in their texts and numbers, run
// for the product this executable is built for: the built-in image, the successful update,
// the other product's controller, the starts in the bootloader, a flash that fails and a
// clock that is not set. Every box title is in the story of each run.
#include <QFile>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

#include "e2e_fixture.h"
#include "e2e_products.h"

using namespace e2e;

namespace {

const QString notFound = QStringLiteral("Error: Could not find Controller (1).");

// The lines the run printed on standard output (the device link's diagnostics).
class StdoutCapture
{
public:
    // stdout is flushed before file descriptor 1 is redirected, so earlier output does not end up
    // in the file. The redirection happens only if both the saved copy of fd 1 and the capture
    // file were opened. Otherwise output stays where it was, and lines() reads whatever the file
    // holds.
    explicit StdoutCapture(const QString &path) : m_path(path)
    {
        std::fflush(stdout);
        m_saved = dup(1);
        m_file = std::fopen(path.toLocal8Bit().constData(), "w");
        if (m_file && m_saved >= 0)
            dup2(fileno(m_file), 1);
    }
    ~StdoutCapture() { restore(); }
    // restore() comes first, so everything the run printed has been flushed into the file before
    // it is read.
    QStringList lines()
    {
        restore();
        QFile in(m_path);
        if (!in.open(QIODevice::ReadOnly))
            return {QStringLiteral("(nothing captured)")};
        QStringList out;
        const QStringList all = QString::fromLatin1(in.readAll()).split('\n', Qt::SkipEmptyParts);
        for (const QString &line : all) {
            // Qt Test writes its own messages to standard output too.
            if (!line.startsWith("QWARN") && !line.startsWith("QDEBUG") && !line.startsWith("QINFO"))
                out << line;
        }
        return out;
    }

private:
    void restore()
    {
        // m_saved is -1 after the first restore. This makes the destructor's call after lines() do
        // nothing.
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        // stdio is flushed before fd 1 is restored, so buffered output still lands in the file.
        dup2(m_saved, 1);
        ::close(m_saved);
        m_saved = -1;
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
    }
    QString m_path;
    int m_saved = -1;
    std::FILE *m_file = nullptr;
};

// The controller carries this product's deviceId, so the scan takes it. Every other field keeps
// its default.
ControllerConfig productController()
{
    ControllerConfig config;
    config.deviceId = QString::fromLatin1(expected.deviceId);
    return config;
}

// These are the requests after the reboot of a good update. The clock request appears as its
// masked code "200f".
const QStringList setUp{"1001", "20080f", "200f", "102f", "200a00", "200a01", "200a02",
                        "200a03", "200a04", "200a05", "200a06", "200a07"};

}   // namespace

class E2eProducts : public QObject
{
    Q_OBJECT
private slots:
    void builtInImage();
    void success_data();
    void success();
    void otherProductNotTaken();
    void notFoundAfterReboot();
    void directFromBootloader();
    void bootloaderNotReported();
    void flashExitCode();
    void clockNotSet();
    void readFirmwareVersion();
};

// The stored records as the build was given them, then the identity and the end record.
void E2eProducts::builtInImage()
{
    // E2E_IMAGE is the hex file the build was given. It has one line beyond the stored records.
    QFile hex(QStringLiteral(E2E_IMAGE));
    QVERIFY(hex.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList given = QString::fromLatin1(hex.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(given.size(), expected.storedRecords + 1);

    MainWindow window;
    QString text;
    QTextStream out(&text);
    // The identity 0x0102030405 is expected as the bytes 01 to 05 in the record at address EFE1,
    // just before the end record.
    window.writeControllerImage(&out, 0x0102030405);
    QStringList lines = text.split(QLatin1Char('\n'));
    // The text ends with a newline, so split leaves an empty last element. Taking it off checks
    // that final newline.
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), expected.storedRecords + 2);
    QCOMPARE(lines.mid(0, expected.storedRecords), given.mid(0, expected.storedRecords));
    // In an Intel HEX record, characters 3 to 6 are the address. Here the first record starts at
    // 0000 and the last stored one at the product's lastRecordAddress.
    QCOMPARE(lines.at(0).mid(3, 4), QString("0000"));
    QCOMPARE(lines.at(expected.storedRecords - 1).mid(3, 4), QString(expected.lastRecordAddress));
    QCOMPARE(lines.at(expected.storedRecords), QString(":05EFE10001020304051C"));
    QCOMPARE(lines.last(), QString(":00000001FF"));
    QCOMPARE(window.windowTitle(), title());
}

void E2eProducts::success_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 12") << 12;
    // The second row offers the same version the controller already has. The update still goes
    // ahead.
    QTest::newRow("the version offered") << expected.version;
}

// The version is offered and logged whatever the controller had.
void E2eProducts::success()
{
    QFETCH(int, version);
    Run run;
    QVERIFY(run.ready());
    ControllerConfig config = productController();
    config.firmwareVersion = version;
    config.controllerId = QByteArray::fromHex("C0FFEE0042");
    config.zigbeeChannel = 0x0F;
    QVERIFY(run.addControllerOn(expected.port, config));
    run.boxes().answer(BoxDriver::Yes);
    run.press();

    E2E_COMPARE_LINES(run.story(), foundAndReadAs(version)
                                       << boxed(title()) << hidden() << expected.updated
                                       << ">> Update process successful.");
    const QList<BoxDriver::Showing> boxes = run.boxes().showings();
    // There are exactly two boxes: the confirmation with the controller's version, then the
    // progress box.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0).text, QString::fromLatin1(expected.confirmation).arg(version));
    QCOMPARE(boxes.at(1).title, title());
    QCOMPARE(boxes.at(1).text, QString("Updating Firmware..."));
    // masked() is needed here because the clock request carries the time of the run.
    QCOMPARE(masked(run.controllerRequests()),
             QStringList({"1001", "1001", "10ae", "12", "1001", "2023"}) + setUp);
    QCOMPARE(run.sim().dfuRuns(), (QList<QStringList>{getRun, getRun, eraseRun, flashRun, resetRun}));
    QVERIFY(run.sim().flashWritten());
    QCOMPARE(run.sim().flashImage().mid(0xEFE1, 5), config.controllerId);
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.window().windowTitle(), title());
    QCOMPARE(run.leftovers(), QStringList());
}

// The other product's controller answers the scan but is never taken.
void E2eProducts::otherProductNotTaken()
{
    Run run;
    QVERIFY(run.ready());
    ControllerConfig other;
    other.deviceId = QString::fromLatin1(expected.otherDeviceId);
    QVERIFY(run.addControllerOn(expected.port, other));
    run.boxes().answer(BoxDriver::Cancel);
    // Only the press is captured: the capture starts after the Run is built and is read right
    // after press().
    StdoutCapture capture(run.path("stdout.txt"));
    run.press();
    const QStringList printed = capture.lines();

    E2E_COMPARE_LINES(run.story(), (QStringList{notFound, expected.hintCdcOrDfu, boxed(title()),
                                                notPerformed}));
    const BoxDriver::Showing box = run.boxes().showings().value(0);
    QCOMPARE(box.title, title());
    QCOMPARE(box.text, QString::fromLatin1(expected.discoveryRetry));
    QCOMPARE(box.buttons, (QStringList{"Cancel", "Done"}));

    // The silent COM1 fails to sync, and the other product's controller is rejected by its
    // deviceId. In the non-Dovez build, every port up to lastPort then fails to open. With port 2
    // and lastPort 19, that is COM3 to COM19, 17 lines.
    QStringList scan{"Couldn't get sync bytes in COM1",
                     QStringLiteral("Device not %1 in COM%2").arg(expected.deviceId).arg(expected.port)};
#ifndef E2E_DOVEZ
    for (int n = expected.port + 1; n <= expected.lastPort; ++n)
        scan << QStringLiteral("Couldn't open COM%1").arg(n);
#endif
    E2E_COMPARE_LINES(printed, scan);
    // The other product's controller gets a single "1001" request and nothing more.
    QCOMPARE(run.controllerRequests(), QStringList{"1001"});
    QCOMPARE(run.leftovers(), QStringList());
}

// The attempt began in the bootloader and the reset worked, but the scan then fails.
void E2eProducts::notFoundAfterReboot()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addControllerOn(expected.port, productController()));
    QVERIFY(run.sim().setControllerFault("startInBootloader"));
    // This rule makes the second "1001" go unanswered. That second request is the discovery scan
    // after the reboot, as the story and requests below show.
    QVERIFY(run.sim().addRule(run.port(), rule("1001", "none", 2)));
    run.boxes().answer(BoxDriver::Cancel);
    run.press();
    // The hint names only the CDC driver because this attempt rebooted the controller.
    E2E_COMPARE_LINES(run.story(), (QStringList{expected.bootloaderAtStart, ">> Controller rebooted.",
                                                notFound, expected.hintCdc, boxed(title()),
                                                notPerformed}));
    QCOMPARE(run.boxes().showings().value(0).text, QString::fromLatin1(expected.discoveryRetry));
    QCOMPARE(run.controllerRequests(), (QStringList{"1001", "2023", "1001"}));
    QCOMPARE(run.leftovers(), QStringList());
}

// In the bootloader and the reset fails: the direct confirmation, the identity 02 00 00 00 00.
void E2eProducts::directFromBootloader()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addControllerOn(expected.port, productController()));
    QVERIFY(run.sim().setControllerFault("startInBootloader"));
    // The reset fails, so the controller is updated straight from the bootloader. The confirmation
    // then reports an unknown version.
    QVERIFY(run.sim().addDfuFault("reset", "output", 1, 1, "dfu-programmer: reset failed.\n"));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(),
                      (QStringList{expected.bootloaderAtStart,
                                   "Warning: Controller could not be rebooted. Directly updating",
                                   "[CONFIRMATION]", boxed(title()), hidden(), expected.updated,
                                   ">> Update process successful."}));
    QCOMPARE(run.boxes().showings().value(0).text, QString::fromLatin1(expected.directConfirmation));
    QCOMPARE(run.sim().flashImage().mid(0xEFE1, 5), QByteArray::fromHex("0200000000"));
    // Compared with the success case, the direct path sends no "10ae", "12" or "20080f". After
    // "2023" it goes straight to the set-up from "1001" and "200f".
    QCOMPARE(masked(run.controllerRequests()),
             QStringList({"1001", "2023", "1001", "200f", "102f", "200a00", "200a01", "200a02",
                          "200a03", "200a04", "200a05", "200a06", "200a07"}));
    QCOMPARE(run.leftovers(), QStringList());
}

// After the switch the mode query misses the bootloader: the bootloader retry box.
void E2eProducts::bootloaderNotReported()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addControllerOn(expected.port, productController()));
    // The fault hits the mode query after the switch, so the bootloader is not reported.
    QVERIFY(run.sim().addDfuFault("get", "output", 2, 1, "dfu-programmer: no device present.\n"));
    run.boxes().answer(BoxDriver::Yes);
    // The second answer is for the bootloader retry box, which is showing number 1.
    run.boxes().answer(BoxDriver::Cancel);
    run.press();
    // 88 is the version reported by a controller whose firmwareVersion is left at its default in
    // these runs.
    E2E_COMPARE_LINES(run.story(), foundAndReadAs(88) << notFound << expected.hintDfu
                                                      << boxed(title()) << notPerformed);
    const BoxDriver::Showing box = run.boxes().showings().value(1);
    QCOMPARE(box.title, title());
    QCOMPARE(box.text, QString::fromLatin1(expected.bootloaderRetry));
    QCOMPARE(run.leftovers(), QStringList());
}

// A flash run that ends with an exit code: the usual "still functioning" line in both products.
void E2eProducts::flashExitCode()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addControllerOn(expected.port, productController()));
    // A flash that ends with exit code 1 still takes "tmp" away.
    QVERIFY(run.sim().addDfuFault("flash", "exit", 0, 1));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(), foundAndReadAs(88)
                                       << boxed(title()) << "Error: Could not update Controller (3)."
                                       << ">> Controller still functioning normally."
                                       << "Update may or may not be successful." << terminated);
    QVERIFY(!QFile::exists(run.path("tmp")));
    QCOMPARE(run.leftovers(), QStringList());
}

void E2eProducts::clockNotSet()
{
    Run run;
    QVERIFY(run.ready());
    QVERIFY(run.addControllerOn(expected.port, productController()));
    // The clock request is answered by this rule. No request follows "200f", and the run ends with
    // clockFailure instead of the success line.
    QVERIFY(run.sim().addRule(run.port(), rule("200f", "dataCode", 0, 0x41)));
    run.boxes().answer(BoxDriver::Yes);
    run.press();
    E2E_COMPARE_LINES(run.story(), foundAndReadAs(88) << boxed(title()) << hidden()
                                                      << expected.updated << expected.clockFailure
                                                      << terminated);
    QCOMPARE(masked(run.controllerRequests()),
             QStringList({"1001", "1001", "10ae", "12", "1001", "2023", "1001", "20080f", "200f"}));
    QCOMPARE(run.leftovers(), QStringList());
}

// readFirmwareVersion scans as the procedure does, so it reaches the product's port too.
void E2eProducts::readFirmwareVersion()
{
    Run run;
    QVERIFY(run.ready());
    ControllerConfig config = productController();
    config.firmwareVersion = 300;
    QVERIFY(run.addControllerOn(expected.port, config));
    // readFirmwareVersion works without pressing start. It logs the version and sends exactly two
    // "1001" requests.
    QCOMPARE(run.window().readFirmwareVersion(), 300);
    QCOMPARE(run.log(), QStringList{"Found UCDFWV: 300"});
    QCOMPARE(run.controllerRequests(), (QStringList{"1001", "1001"}));
    QCOMPARE(run.leftovers(), QStringList());
}

QTEST_MAIN(E2eProducts)
#include "e2e_products.moc"
