// Test fixture: a stand-in dfu-programmer written as a shell script into the working directory.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Writes `body` as ./dfu-programmer.exe in `dir`. The script appends its arguments as
// "[a][b]...\n" to "argv" in that directory first, so a test can see every run.
inline bool writeToolScript(const QString &dir, const QByteArray &body)
{
    QFile file(QDir(dir).filePath(QStringLiteral("dfu-programmer.exe")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray script = "#!/bin/sh\n"
                              "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"$(dirname \"$0\")/argv\"\n"
                              "echo >> \"$(dirname \"$0\")/argv\"\n"
                              + body + "\n";
    if (file.write(script) != script.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The argument lines the script recorded, one per run.
inline QStringList recordedRuns(const QString &dir)
{
    QFile file(QDir(dir).filePath(QStringLiteral("argv")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
