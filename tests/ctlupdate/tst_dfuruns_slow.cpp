// dfu-programmer runs that do not end within 30 s: the mode query ends its tool, the other
// runs leave it running with the window.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/types.h>

#include "ctlupdate/mainwindow.h"
#include "toolscript.h"

class TestDfuRunsSlow : public QObject
{
    Q_OBJECT

    QTemporaryDir *dir = nullptr;

    qint64 toolPid()
    {
        QFile file(QDir(dir->path()).filePath(QStringLiteral("pid")));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        return file.readAll().trimmed().toLongLong();
    }
    static bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

private slots:
    void init()
    {
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        QVERIFY(QDir::setCurrent(dir->path()));
        // The sleep takes the script's place, so its pid is the tool's.
        QVERIFY(writeToolScript(dir->path(),
                                "echo $$ > \"$(dirname \"$0\")/pid\"; printf 'Bootloader'; exec sleep 35"));
    }
    void cleanup()
    {
        QDir::setCurrent(QDir::tempPath());
        delete dir;
        dir = nullptr;
    }

    void modeQueryTimesOut()
    {
        MainWindow w;
        QStringList arguments;
        QString text = QStringLiteral("stale");
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!w.modeQuery(arguments, text));
        QVERIFY(timer.elapsed() >= 30000);
        QVERIFY(timer.elapsed() < 35000);   // the tool's own end: it was not waited for
        QVERIFY(text.isEmpty());   // even though the tool printed the word
        QVERIFY(w.findChildren<QProcess *>().isEmpty());
        const qint64 pid = toolPid();
        QVERIFY(pid > 0);
        QVERIFY(!alive(pid));
    }

    void runTimesOut()
    {
        MainWindow w;
        QElapsedTimer timer;
        timer.start();
        int exitCode = -7;
        QVERIFY(!w.runTool(QStringLiteral("dfu-programmer.exe"), {"atxmega64a3u", "erase"},
                           QProcess::MergedChannels, &exitCode));
        QVERIFY(timer.elapsed() >= 30000);
        QVERIFY(timer.elapsed() < 35000);   // the tool's own end: it was not waited for
        QCOMPARE(exitCode, -7);
        const QList<QProcess *> left = w.findChildren<QProcess *>();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first()->state(), QProcess::Running);
        QVERIFY(alive(toolPid()));
    }
};

QTEST_MAIN(TestDfuRunsSlow)
#include "tst_dfuruns_slow.moc"
