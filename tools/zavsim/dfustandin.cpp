// Stand-in for dfu-programmer in tests: asks the simulator at $ZAV_COM_DIR/zavsim.sock
// what a run with these arguments does, prints that and exits with its code. Without a
// reachable simulator there is no device, as with the real tool and nothing plugged in.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <cstdio>

#include <sys/prctl.h>

namespace {
const int answerMs = 20000;
const char hangingName[] = "dfu-hanging";

int noDevice()
{
    fputs("dfu-programmer: no device present.\n", stderr);
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QJsonObject request{{"op", "dfu"}, {"args", QJsonArray::fromStringList(args)}};
    if (args.value(1) == QLatin1String("flash") && args.size() >= 3) {
        QFile file(args.at(2));
        if (file.open(QIODevice::ReadOnly))
            request["file"] = QString::fromLatin1(file.readAll());
    }

    const QByteArray dir = qgetenv("ZAV_COM_DIR");
    if (dir.isEmpty())
        return noDevice();
    QLocalSocket socket;
    socket.connectToServer(QFile::decodeName(dir) + QStringLiteral("/zavsim.sock"));
    if (!socket.waitForConnected(2000))
        return noDevice();
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket.waitForBytesWritten(answerMs);

    QDeadlineTimer deadline(answerMs);
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState
            || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            if (!socket.canReadLine())
                return noDevice();
        }
    }
    const QJsonObject answer = QJsonDocument::fromJson(socket.readLine()).object();
    if (!answer.value("ok").toBool())
        return noDevice();

    const QByteArray out = answer.value("stdout").toString().toLocal8Bit();
    const QByteArray err = answer.value("stderr").toString().toLocal8Bit();
    fwrite(out.constData(), 1, size_t(out.size()), stdout);
    fflush(stdout);
    fwrite(err.constData(), 1, size_t(err.size()), stderr);
    fflush(stderr);

    if (answer.contains("hang")) {
        // Hang until the time is up or the simulator is gone, so no stand-in outlives it.
        // The name tells a test that this run is the hanging one (comm holds 15 characters).
        prctl(PR_SET_NAME, hangingName, 0, 0, 0);
        QDeadlineTimer hang(answer.value("hang").toInt());
        while (!hang.hasExpired() && socket.state() == QLocalSocket::ConnectedState)
            socket.waitForReadyRead(int(qMin<qint64>(hang.remainingTime(), 1000)));
    }
    return answer.value("code").toInt(1);
}
