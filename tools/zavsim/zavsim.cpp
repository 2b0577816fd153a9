// zavsim --dir DIR: the device simulator. Devices appear as DIR/COMn, the control socket
// is DIR/zavsim.sock. Prints "ready" once it listens; exits when its control client is
// gone, on end of its standard input (a pipe), or on SIGTERM.
#include "controlserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

bool stdinIsPipe()
{
    struct stat st;
    return fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}
} // namespace

int main(int argc, char **argv)
{
    // Never outlive the test that started us.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--dir"));
    if (at < 0 || at + 1 >= args.size()) {
        fprintf(stderr, "usage: zavsim --dir DIR\n");
        return 2;
    }
    const QString dir = QDir(args.at(at + 1)).absolutePath();
    if (!QDir().mkpath(dir)) {
        fprintf(stderr, "zavsim: cannot make %s\n", qPrintable(dir));
        return 1;
    }

    // SIGTERM and SIGINT end the event loop, so ports and links are cleaned up.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);

    QSocketNotifier *stdinNotifier = nullptr;
    if (stdinIsPipe()) {
        stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(stdinNotifier, &QSocketNotifier::activated, &app, [&app, stdinNotifier] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                stdinNotifier->setEnabled(false);
                app.quit();
            }
        });
    }

    int rc;
    {
        ControlServer server(dir);
        QObject::connect(&server, &ControlServer::lastControlClientGone, &app, &QCoreApplication::quit);
        QString error;
        if (!server.listen(&error)) {
            fprintf(stderr, "zavsim: cannot listen: %s\n", qPrintable(error));
            return 1;
        }
        printf("ready\n");
        fflush(stdout);
        rc = app.exec();
    }
    QFile::remove(dir + QStringLiteral("/zavsim.sock"));
    return rc;
}
