// The sensor update through the controller: find the controller, read the sensor's status,
// confirm, write the image into a temporary file, switch the sensor into programming mode,
// send the image page by page in two half pages, have every half page verified, and take the
// sensor out of programming mode again.
#include "sensorupdate/mainwindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryFile>
#include <QTextStream>

#include <cstring>

#include "ctlupdate/fixedwait.h"
#include "devicelink/devicelink.h"
#include "ui_mainwindow.h"

namespace {

const int newFirmwareVersion = 78;
const int settleMs = 3000;        // after cmd20_23, before the sensor's status is asked for
const int statusRetryMs = 500;
const int requestGapMs = 10;

const char *const boxTitle = "ZID Sensor Firmware Update";
const char *const notPerformed = "Update not performed.";
const char *const terminated = ">> Update process terminated.";

// Receive attempts of the sensor programming requests.
const int startUpdateAttempts = 100;
const int halfPageAttempts = 100;
const int verifyAttempts = 500;

const int wordsPerHalfPage = 64;
const int wordsPerPage = 2 * wordsPerHalfPage;

bool isAck(const Packet &reply) { return reply.dataCode == ackDataCode; }

// Only the first byte of a verify reply is looked at; a reply without one does not pass.
bool isVerified(const Packet &reply)
{
    return reply.dataCode == 0x11 && reply.length >= 1 && reply.payload[0] == 0x04;
}

void processEvents() { QCoreApplication::processEvents(); }

// Closes the run's port when the run leaves, whichever way it leaves.
class PortGuard
{
public:
    explicit PortGuard(HANDLE *port) : m_port(port) {}
    ~PortGuard() { closeDevice(m_port); }
    PortGuard(const PortGuard &) = delete;
    PortGuard &operator=(const PortGuard &) = delete;

private:
    HANDLE *m_port;
};

// The temporary file that holds the image while it is sent, and the stream on it. Released
// in this order: the file closed, the stream deleted, the file object deleted, which removes
// the file from the disk.
class ImageFile
{
public:
    ImageFile() : m_file(new QTemporaryFile) {}
    ~ImageFile() { release(); }
    void release()
    {
        if (!m_file)
            return;
        m_file->close();
        delete m_stream;
        delete m_file;
        m_stream = nullptr;
        m_file = nullptr;
    }
    ImageFile(const ImageFile &) = delete;
    ImageFile &operator=(const ImageFile &) = delete;

    bool open() { return m_file->open(); }
    QTextStream *stream()
    {
        if (!m_stream)
            m_stream = new QTextStream(m_file);
        return m_stream;
    }
    // True when every byte written reached the file: the stream is flushed first, and both
    // the stream's status and the file's error are asked.
    bool writtenWhole()
    {
        m_stream->flush();
        return m_stream->status() == QTextStream::Ok && m_file->error() == QFileDevice::NoError;
    }
    // Back to the first line. Through the stream, so that it also drops what it read ahead.
    void rewind() { m_stream->seek(0); }

private:
    QTemporaryFile *m_file;
    QTextStream *m_stream = nullptr;
};

// One run of the procedure: the log, the port and the one request packet of stages D to F.
class SensorRun
{
public:
    SensorRun(MainWindow &window, QPlainTextEdit *log, HANDLE *port)
        : m_window(window), m_log(log), m_port(port)
    {
        std::memset(m_highBytes, 0xFF, sizeof m_highBytes);
        std::memset(m_lowBytes, 0xFF, sizeof m_lowBytes);
    }

    void say(const char *line) { m_log->appendPlainText(QString::fromLatin1(line)); }
    void say(const QString &line) { m_log->appendPlainText(line); }
    // The last two lines of a run that ends: the consequence and the closing line.
    bool fail(const char *consequence)
    {
        say(consequence);
        say(terminated);
        return false;
    }

    bool readSensorStatus(int *firmwareVersion, qint64 *sensorId);
    bool enterProgrammingMode();
    bool startSensorProgramming();
    bool startUpdate();
    bool writePages(QMessageBox &box, ImageFile &image, int *pageCount);
    bool verifyBlocks(QMessageBox &box, ImageFile &image, int pageCount);

private:
    enum class Dots { None, PerFailedAttempt };

    void buildRequest(std::initializer_list<int> bytes);
    void buildHalfPage(int half, int pageAddress);
    bool exchange(int attempts, Dots dots, bool (*wanted)(const Packet &));
    int readHalfPage(ImageFile &image)
    {
        return m_window.readHexBlock(image.stream(), m_highBytes, m_lowBytes);
    }

    MainWindow &m_window;
    QPlainTextEdit *m_log;
    HANDLE *m_port;
    Packet m_request{};
    unsigned char m_highBytes[wordsPerHalfPage];
    unsigned char m_lowBytes[wordsPerHalfPage];
};

void SensorRun::buildRequest(std::initializer_list<int> bytes)
{
    m_request.dataCode = 0x11;
    m_request.length = 0;
    for (int byte : bytes)
        m_request.payload[m_request.length++] = uint8_t(byte);
}

// [half, address hi, address lo, then each word with its odd-address byte first].
void SensorRun::buildHalfPage(int half, int pageAddress)
{
    buildRequest({half, (pageAddress >> 8) & 0xFF, pageAddress & 0xFF});
    for (int k = 0; k < wordsPerHalfPage; ++k) {
        m_request.payload[m_request.length++] = m_highBytes[k];
        m_request.payload[m_request.length++] = m_lowBytes[k];
    }
}

// Sends the request and makes up to `attempts` receive attempts into the same packet, with
// events processed after the send and after each failed attempt. The first frame that
// arrives decides: it is the reply wanted or the request has failed.
bool SensorRun::exchange(int attempts, Dots dots, bool (*wanted)(const Packet &))
{
    if (sendPacket(&m_request, m_port) != 0)
        return false;
    processEvents();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (receivePacket(&m_request, m_port) == 0)
            return wanted(m_request);
        if (dots == Dots::PerFailedAttempt)
            say(".");
        processEvents();
    }
    return false;
}

// Stage A, after the controller was found: the sensor's status, asked for twice at most.
bool SensorRun::readSensorStatus(int *firmwareVersion, qint64 *sensorId)
{
    cmd20_23(m_port);
    fixedWait(settleMs);
    Packet status{};
    if (getSensorStatus(m_port, &status) != 0) {
        fixedWait(statusRetryMs);
        if (getSensorStatus(m_port, &status) != 0) {
            say("Error: Could not get ZQ status.");
            return fail(notPerformed);
        }
    }
    *sensorId = SensorStatus::sensorId(status);
    *firmwareVersion = SensorStatus::firmwareVersion(status);
    say(QStringLiteral(">> Read ZID Sensor information: Firmware v%1").arg(*firmwareVersion));
    processEvents();
    return true;
}

// Stage D: one attempt each; nothing past here has been started in the sensor yet.
bool SensorRun::enterProgrammingMode()
{
    m_request.dataCode = 0x10;
    m_request.length = 1;
    m_request.payload[0] = 0xAE;
    if (sendPacket(&m_request, m_port) != 0 || receivePacket(&m_request, m_port) != 0
        || !isAck(m_request)) {
        say("Error: Could not enter ZQ programming mode.");
        return fail(notPerformed);
    }
    return true;
}

bool SensorRun::startSensorProgramming()
{
    buildRequest({0x00});
    const char *error = nullptr;
    if (sendPacket(&m_request, m_port) != 0)
        error = "Error: Could not enter ZQ programming mode.c";
    else if (receivePacket(&m_request, m_port) != 0)
        error = "Error: Could not enter ZQ programming mode.b";
    else if (!isAck(m_request))
        error = "Error: Could not enter ZQ programming mode.a";
    if (error) {
        say(error);
        return fail(notPerformed);
    }
    return true;
}

bool SensorRun::startUpdate()
{
    buildRequest({0x05});
    if (exchange(startUpdateAttempts, Dots::None, isAck))
        return true;
    say("Error: Could not update ZQ (1).");
    return fail("Update may or may not be successful.");
}

// Stage E: each page as two half pages at the page's word address. The first half goes out
// with all 64 words as the reader left them; a second half with no data left goes out as
// 64 words of 0xFF.
bool SensorRun::writePages(QMessageBox &box, ImageFile &image, int *pageCount)
{
    box.setWindowTitle(QString::fromLatin1(boxTitle));
    box.setText(QStringLiteral("Updating Firmware..."));
    box.setInformativeText(QStringLiteral("Do not disconnect."));
    box.setStandardButtons(QMessageBox::NoButton);
    box.setVisible(true);

    int pageAddress = 0;
    *pageCount = 0;
    for (;;) {
        processEvents();
        if (readHalfPage(image) == 0)
            return true;
        buildHalfPage(0x01, pageAddress);
        if (!exchange(halfPageAttempts, Dots::None, isAck))
            break;
        const int secondWords = readHalfPage(image);
        if (secondWords == 0) {
            std::memset(m_highBytes, 0xFF, sizeof m_highBytes);
            std::memset(m_lowBytes, 0xFF, sizeof m_lowBytes);
        }
        buildHalfPage(0x02, pageAddress);
        if (!exchange(halfPageAttempts, Dots::PerFailedAttempt, isAck))
            break;
        ++*pageCount;
        if (secondWords < wordsPerHalfPage)
            return true;
        pageAddress += wordsPerPage;
        box.setText(QStringLiteral("Updating Firmware...%1").arg(*pageCount));
    }
    say("Error: Could not update ZQ (2).");
    return fail("Update unsuccessful.");
}

// Stage F: every half page that was written, by its own word address. The reads only stop
// the loop where the image's data ends; verification compares no data.
bool SensorRun::verifyBlocks(QMessageBox &box, ImageFile &image, int pageCount)
{
    box.setWindowTitle(QString::fromLatin1(boxTitle));
    box.setText(QStringLiteral("Verifying Firmware..."));
    box.setInformativeText(QStringLiteral("Do not disconnect."));
    box.setVisible(true);
    image.rewind();

    const int blocks = 2 * pageCount;
    int verifyAddress = 0;
    for (int block = 0; block < blocks; ++block) {
        if (readHalfPage(image) == 0)
            break;
        buildRequest({0x03, (verifyAddress >> 8) & 0xFF, verifyAddress & 0xFF});
        if (!exchange(verifyAttempts, Dots::PerFailedAttempt, isVerified)) {
            say("Error: Could not update ZQ (3).");
            return fail("Update unsuccessful.");
        }
        verifyAddress += wordsPerHalfPage;
        box.setText(QStringLiteral("Verifying Firmware...%1").arg(block / 2));
    }
    return true;
}

}   // namespace

bool MainWindow::updateSensorFirmware()
{
    // Stage A: the controller and the sensor's status. One box for the whole run.
    QMessageBox box;
    HANDLE port = INVALID_HANDLE_VALUE;
    SensorRun run(*this, ui->msgPTE, &port);
    if (findDevice(&port) != 0) {
        run.say("Error: No UC attached.");
        return run.fail(notPerformed);
    }
    PortGuard portGuard(&port);
    run.say(">> ZID Controller found.");
    QCoreApplication::processEvents();
    int firmwareVersion = 0;
    qint64 sensorId = 0;
    if (!run.readSensorStatus(&firmwareVersion, &sensorId))
        return false;

    // Stage B: confirmation. The version is only shown, never compared.
    box.setWindowTitle(QStringLiteral("CONFIRMATION"));
    box.setText(QStringLiteral("This will change your ZAV ZID Sensor Firmware from v%1 to v%2.\n"
                               "Do not disconnect during process.")
                    .arg(firmwareVersion)
                    .arg(newFirmwareVersion));
    box.setInformativeText(QStringLiteral("Are you sure?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    if (box.exec() == QMessageBox::No)
        return run.fail(notPerformed);
    QCoreApplication::processEvents();

    // Stage C: the image in a temporary file. An image that did not reach the file whole
    // (full disk, write error) is never sent.
    ImageFile image;
    bool imageReady = image.open();
    if (imageReady) {
        qDebug() << sensorId;
        writeSensorImage(image.stream(), sensorId);
        imageReady = image.writtenWhole();
    }
    if (!imageReady) {
        run.say("Error: Could not update ZQ (0).");
        return run.fail(notPerformed);
    }
    image.rewind();
    fixedWait(requestGapMs);

    // Stage D: programming mode. From startUpdate on, every way out takes the sensor out of
    // programming mode again.
    if (!run.enterProgrammingMode())
        return false;
    fixedWait(requestGapMs);
    if (!run.startSensorProgramming())
        return false;
    auto failedInProgramming = [this, &port]() {
        exitProgrammingMode(&port);
        return false;
    };
    if (!run.startUpdate())
        return failedInProgramming();

    // Stages E and F: pages, then verification.
    int pageCount = 0;
    if (!run.writePages(box, image, &pageCount) || !run.verifyBlocks(box, image, pageCount))
        return failedInProgramming();

    // Stage G: exit.
    run.say(QStringLiteral(">> ZID Sensor firmware updated to v%1.").arg(newFirmwareVersion));
    box.setVisible(false);
    image.release();
    if (exitProgrammingMode(&port) != 0) {
        run.say("Error: Could not update ZQ (4).");
        return run.fail("Update may or may not be successful.");
    }
    run.say(">> Update process successful.");
    return true;
}

int MainWindow::exitProgrammingMode(HANDLE *port)
{
    return ackRequest(port, 0x11, {0x10});
}
