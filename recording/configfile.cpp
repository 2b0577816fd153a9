#include "recording/configfile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

namespace {

const QString configFileName = QStringLiteral("dozi_viv.txt");

bool readLines(QStringList &lines)
{
    QFile file(configFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::System);
    while (!in.atEnd())
        lines << in.readLine();
    return true;
}

// The line's first two words, split at any whitespace.
void firstWords(QString line, QString &key, QString *value = nullptr)
{
    QTextStream words(&line, QIODevice::ReadOnly);
    words >> key;
    if (value)
        words >> *value;
}

} // namespace

QString readConfigValue(const QString &key)
{
    QStringList lines;
    if (!readLines(lines))
        return QString();
    for (const QString &line : std::as_const(lines)) {
        if (line.isEmpty())
            continue;
        QString first, second;
        firstWords(line, first, &second);
        if (first == key)
            return second.isEmpty() ? QString() : second.trimmed();
    }
    return QString();
}

int writeConfigValue(const QString &key, const QString &value)
{
    QStringList lines;
    if (!readLines(lines))
        return -1;

    const QString entry = key + QLatin1Char('\t') + value;
    bool replaced = false;
    for (QString &line : lines) {
        if (line.isEmpty())
            continue;
        QString first;
        firstWords(line, first);
        if (first == key) {
            line = entry;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        lines << entry;

    QSaveFile file(configFileName);
    // A directory the user may not write takes no file beside this one: the file is then
    // rewritten in place, as a plain rewrite would.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return -1;
    QTextStream out(&file);
    out.setEncoding(QStringConverter::System);
    for (const QString &line : std::as_const(lines)) {
        if (!line.isEmpty())
            out << line << Qt::endl;
    }
    // Without a commit the new file is discarded and the old one stays (written in place, it
    // stays as far as it got).
    if (out.status() != QTextStream::Ok)
        return -1;
    return file.commit() ? 0 : -1;
}
