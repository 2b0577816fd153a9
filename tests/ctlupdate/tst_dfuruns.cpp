// The dfu-programmer runs against small shell stand-ins in the working directory: what the
// mode query takes as the bootloader, the command lines, and a missing tool.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "ctlupdate/mainwindow.h"
#include "toolscript.h"

class TestDfuRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir *dir = nullptr;

private slots:
    void init()
    {
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        QVERIFY(QDir::setCurrent(dir->path()));
    }
    void cleanup()
    {
        // Leaving the directory first keeps the process from sitting in a directory that the
        // delete removes.
        QDir::setCurrent(QDir::tempPath());
        delete dir;
        dir = nullptr;
    }

    void modeQuery_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("bootloader");
        QTest::addColumn<QString>("output");
        QTest::newRow("capital B") << QByteArray("printf 'Bootloader Version: 0x10 (16)\\n'")
                                   << true << "Bootloader Version: 0x10 (16)\n";
        QTest::newRow("small b") << QByteArray("printf 'bootloader'") << true << "bootloader";
        // All capitals fail while both "Bootloader" and "bootloader" pass, so the match is
        // case-sensitive after the first letter.
        QTest::newRow("capitals only") << QByteArray("printf 'BOOTLOADER'") << false << "BOOTLOADER";
        // The text ends at the first NUL byte: here it is just "x", and the word behind it is
        // never seen. In the next row the word is kept because it comes before the NUL.
        QTest::newRow("NUL before the word") << QByteArray("printf 'x\\000Bootloader'") << false << "x";
        QTest::newRow("NUL after the word") << QByteArray("printf 'Bootloader\\000x'") << true << "Bootloader";
        // Half the word on each stream still matches, so both streams are read as one text.
        QTest::newRow("standard error merged")
            << QByteArray("printf 'Boot' ; printf 'loader' >&2") << true << "Bootloader";
        QTest::newRow("exit code plays no part") << QByteArray("printf 'Bootloader'; exit 3")
                                                 << true << "Bootloader";
        QTest::newRow("no device") << QByteArray("echo 'dfu-programmer: no device present.' >&2; exit 1")
                                   << false << "dfu-programmer: no device present.\n";
    }
    void modeQuery()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, bootloader);
        QFETCH(QString, output);
        QVERIFY(writeToolScript(dir->path(), body));
        MainWindow w;
        // Both outputs start stale so the checks below prove that modeQuery replaces them rather
        // than appending.
        QStringList arguments{QStringLiteral("left"), QStringLiteral("over")};
        QString text = QStringLiteral("stale");
        QCOMPARE(w.modeQuery(arguments, text), bootloader);
        QCOMPARE(text, output);
        // The argument list is overwritten, and its empty third entry reaches the tool as an
        // argument of its own, as the recorded run shows.
        QCOMPARE(arguments, QStringList({"atxmega64a3u", "get", ""}));
        QCOMPARE(recordedRuns(dir->path()), QStringList({"[atxmega64a3u][get][]"}));
        QVERIFY(w.findChildren<QProcess *>().isEmpty());
    }

    // Every run fails at once when the tool is not there; nothing waits 30 s.
    void missingTool()
    {
        MainWindow w;
        QStringList arguments;
        QString text = QStringLiteral("stale");
        QElapsedTimer timer;
        timer.start();
        // With no tool to start, the query fails and still clears the stale text.
        QVERIFY(!w.modeQuery(arguments, text));
        QVERIFY(text.isEmpty());
        QVERIFY(w.findChildren<QProcess *>().isEmpty());
        // -7 is a sentinel: a run that never started leaves the exit code untouched.
        int exitCode = -7;
        QVERIFY(!w.runTool(QStringLiteral("dfu-programmer.exe"), {"atxmega64a3u", "erase"},
                           QProcess::MergedChannels, &exitCode));
        QCOMPARE(exitCode, -7);
        QVERIFY(timer.elapsed() < 10000);   // far from the 30 s of a run that was waited for
    }

    // The erase run after a mode query has its own two arguments; the flash run's exit code
    // is what comes back.
    void commandLines()
    {
        QVERIFY(writeToolScript(dir->path(), "[ \"$2\" = flash ] && exit 3; exit 0"));
        MainWindow w;
        QStringList arguments;
        QString text;
        QVERIFY(!w.modeQuery(arguments, text));
        // modeQuery wrote its own three arguments into the list, so it is cleared before the erase
        // run's two.
        arguments.clear();
        arguments << "atxmega64a3u" << "erase";
        int exitCode = -1;
        QVERIFY(w.runTool(QStringLiteral("dfu-programmer.exe"), arguments, QProcess::MergedChannels,
                          &exitCode));
        QCOMPARE(exitCode, 0);
        arguments.clear();
        arguments << "atxmega64a3u" << "flash" << "tmp";
        QVERIFY(w.runTool(QStringLiteral("dfu-programmer.exe"), arguments, QProcess::MergedChannels,
                          &exitCode));
        QCOMPARE(exitCode, 3);
        QCOMPARE(recordedRuns(dir->path()),
                 QStringList({"[atxmega64a3u][get][]", "[atxmega64a3u][erase]",
                              "[atxmega64a3u][flash][tmp]"}));
        QVERIFY(w.findChildren<QProcess *>().isEmpty());
    }

    // Debian's dfu-programmer without a device: no bootloader, and quickly.
    void realToolWithoutDevice()
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/dfu-programmer")))
            QSKIP("dfu-programmer is not installed");
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/dfu-programmer"),
                            QDir(dir->path()).filePath(QStringLiteral("dfu-programmer.exe"))));
        MainWindow w;
        QStringList arguments;
        QString text;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!w.modeQuery(arguments, text));
        QVERIFY(timer.elapsed() < 10000);
        // "ootloader" matches both capitalisations of the word.
        QVERIFY(!text.contains(QLatin1String("ootloader")));
    }
};

QTEST_MAIN(TestDfuRuns)
#include "tst_dfuruns.moc"
