// The simulator's controller pulled out and put back: by a control call, and by a reply rule
// at a request, as a USB device vanishes in the middle of a run.
#include "simclient.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QByteArray identify = QByteArray::fromHex("3333000210010011");

bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Writes `request` on the port and returns what came back within a second.
QByteArray ask(const QString &path, const QByteArray &request)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "(no port)";
    termios tio;
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    QByteArray got;
    if (::write(fd, request.constData(), size_t(request.size())) == request.size()) {
        QDeadlineTimer deadline(1000);
        pollfd p{fd, POLLIN, 0};
        while (!deadline.hasExpired() && ::poll(&p, 1, int(deadline.remainingTime())) > 0) {
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, int(n));
        }
    }
    ::close(fd);
    return got;
}

}   // namespace

class TstZavsimUnplug : public QObject
{
    Q_OBJECT
private slots:
    void byControlCall();
    void atRequest();
};

void TstZavsimUnplug::byControlCall()
{
    QTemporaryDir dir;
    Simulator sim(dir.path());
    QVERIFY(sim.start());
    QVERIFY(sim.addController(2));
    const QString com2 = sim.comDir() + "/COM2";
    QVERIFY(QFile::exists(com2));
    QVERIFY(sim.unplug(2));
    QVERIFY(!QFile::exists(com2));
    QCOMPARE(sim.controllerMode(), QString("off"));
    QVERIFY(sim.plugIn(2));
    QVERIFY(QFile::exists(com2));
    QCOMPARE(sim.controllerMode(), QString("firmware"));
    QVERIFY(!ask(com2, identify).isEmpty());
    QVERIFY(!sim.unplug(7));   // nothing there
}

void TstZavsimUnplug::atRequest()
{
    QTemporaryDir dir;
    Simulator sim(dir.path());
    QVERIFY(sim.start());
    QVERIFY(sim.addController(2));
    ReplyRule rule;
    rule.request = QByteArray::fromHex("1001");
    rule.action = "unplug";
    rule.occurrence = 2;
    QVERIFY(sim.addRule(2, rule));
    const QString com2 = sim.comDir() + "/COM2";
    QVERIFY(!ask(com2, identify).isEmpty());   // the first is answered
    QCOMPARE(ask(com2, identify), QByteArray());   // the second is not, and the port goes
    QVERIFY(waitFor([&] { return !QFile::exists(com2); }));
    QCOMPARE(sim.controllerMode(), QString("off"));
    QVERIFY(sim.plugIn(2));
    QVERIFY(!ask(com2, identify).isEmpty());   // the rule was for the second request only
}

QTEST_MAIN(TstZavsimUnplug)
#include "tst_zavsim_unplug.moc"
