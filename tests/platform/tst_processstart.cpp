// resolveProgram: the working directory first, ".exe" for a bare name, then PATH.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/processstart.h"

// Each row lays out files in a working folder and in a folder used as PATH, points the process at
// both, and compares what resolveProgram returns.
class TestProcessStart : public QObject
{
    Q_OBJECT

private:
    // Writes a small shell script at path with owner read and write permission, plus owner execute
    // when asked. Returns false if the file cannot be created or its permissions set.
    static bool makeFile(const QString &path, bool executable)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("#!/bin/sh\n");
        f.close();
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            p |= QFile::ExeOwner;
        return f.setPermissions(p);
    }

private slots:
    void resolve_data()
    {
        QTest::addColumn<QStringList>("workFiles");   // "-name": present but not executable
        QTest::addColumn<QStringList>("pathFiles");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");        // "PATH/" stands for the PATH folder

        const QString dfu = QStringLiteral("dfu-programmer");
        const QString dfuExe = QStringLiteral("dfu-programmer.exe");
        QTest::newRow(".exe added in the working directory")
            << QStringList{dfuExe} << QStringList{} << dfu << "./dfu-programmer.exe";
        QTest::newRow("name with .exe in the working directory")
            << QStringList{dfuExe} << QStringList{} << dfuExe << "./dfu-programmer.exe";
        // When both exist, the exact name in the working directory wins over the one with .exe
        // added.
        QTest::newRow("name as given before .exe")
            << QStringList{dfu, dfuExe} << QStringList{} << dfu << "./dfu-programmer";
        // Both folders hold a match; the working directory's .exe file is taken.
        QTest::newRow("working directory before PATH")
            << QStringList{dfuExe} << QStringList{dfu, dfuExe} << dfu << "./dfu-programmer.exe";
        QTest::newRow("PATH when the working directory lacks it")
            << QStringList{} << QStringList{dfu} << dfu << "PATH/dfu-programmer";
        QTest::newRow("PATH with .exe added")
            << QStringList{} << QStringList{dfuExe} << dfu << "PATH/dfu-programmer.exe";
        // A file without the execute bit is passed over, and the search goes on to PATH.
        QTest::newRow("not executable in the working directory")
            << QStringList{"-" + dfuExe} << QStringList{dfu} << dfu << "PATH/dfu-programmer";
        // tool.bin.exe exists, but a name that already has an extension gets no .exe added.
        // tool.bin itself is missing, so the name comes back unchanged.
        QTest::newRow("no .exe added to a name with an extension")
            << QStringList{"tool.bin.exe"} << QStringList{} << "tool.bin" << "tool.bin";
        QTest::newRow("nothing found: name unchanged")
            << QStringList{} << QStringList{} << dfu << dfu;
        // A name with a folder part is returned as given, even though dfu-programmer.exe is in the
        // working directory.
        QTest::newRow("a path is left alone")
            << QStringList{dfuExe} << QStringList{} << "sub/dfu-programmer" << "sub/dfu-programmer";
    }

    void resolve()
    {
        QFETCH(QStringList, workFiles);
        QFETCH(QStringList, pathFiles);
        QFETCH(QString, program);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString work = dir.filePath(QStringLiteral("work"));
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(work) && QDir().mkpath(bin));
        // A leading '-' marks a file to create without the execute bit, and is stripped from the
        // name.
        for (QString name : workFiles) {
            bool executable = !name.startsWith(QLatin1Char('-'));
            if (!executable)
                name.remove(0, 1);
            QVERIFY(makeFile(work + QLatin1Char('/') + name, executable));
        }
        for (const QString &name : pathFiles)
            QVERIFY(makeFile(bin + QLatin1Char('/') + name, true));

        // The working directory and PATH belong to the whole process, so both are saved and
        // restored right after the call, before the compare can return early.
        const QString oldCwd = QDir::currentPath();
        const QByteArray oldPath = qgetenv("PATH");
        QVERIFY(QDir::setCurrent(work));
        // PATH holds only the bin folder, so no program elsewhere on the machine can match.
        qputenv("PATH", bin.toLocal8Bit());
        const QString resolved = resolveProgram(program);
        qputenv("PATH", oldPath);
        QDir::setCurrent(oldCwd);

        // Replaces the "PATH/" placeholder with the absolute bin folder.
        expected.replace(QStringLiteral("PATH/"), bin + QLatin1Char('/'));
        QCOMPARE(resolved, expected);
    }
};

QTEST_GUILESS_MAIN(TestProcessStart)
#include "tst_processstart.moc"
