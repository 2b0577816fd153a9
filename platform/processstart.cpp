/*
 * Turns a bare program name into a path. An empty name or one containing a slash comes back
 * unchanged. Otherwise the current directory is searched before PATH, and a name that neither
 * search finds is returned as given.
 */
#include "platform/processstart.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

QString resolveProgram(const QString &program)
{
    if (program.isEmpty() || program.contains(QLatin1Char('/')))
        return program;

    QStringList names{program};
    if (QFileInfo(program).suffix().isEmpty())
        names << program + QStringLiteral(".exe");

    for (const QString &name : names) {
        QFileInfo local(QDir::current(), name);
        // The "./" prefix gives the result a slash, so passing it in again returns it unchanged.
        if (local.isFile() && local.isExecutable())
            return QStringLiteral("./") + name;
    }
    for (const QString &name : names) {
        QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return program;
}
