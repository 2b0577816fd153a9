// readConfigValue and writeConfigValue on an arbitrary "dozi_viv.txt" in a working directory
// of its own. Input: key, a NUL, value, a NUL, the file's bytes. The write either keeps the
// file as it was (-1) or leaves a file in which the key reads back as the value's first word.
#include "fuzzsetup.h"

#include "recording/configfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const InWorkDir here(fuzzWorkDir());
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype keyEnd = input.indexOf('\0');
    const qsizetype valueEnd = keyEnd < 0 ? -1 : input.indexOf('\0', keyEnd + 1);
    if (valueEnd < 0)
        return 0;
    const QString key = QString::fromUtf8(input.left(keyEnd));
    const QString value = QString::fromUtf8(input.mid(keyEnd + 1, valueEnd - keyEnd - 1));
    const QByteArray contents = input.mid(valueEnd + 1);
    const QString name = QStringLiteral("dozi_viv.txt");

    QFile::remove(name);
    if (!readConfigValue(key).isNull() || writeConfigValue(key, value) != -1 || QFile::exists(name))
        __builtin_trap();   // no file: nothing read, nothing created

    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size())
            __builtin_trap();
    }
    readConfigValue(key);
    const int result = writeConfigValue(key, value);
    if (result != 0 && result != -1)
        __builtin_trap();
    if (result == -1 && readAll(name) != contents)
        __builtin_trap();
    // Words split on white space: a key or value that is one word reads back as written.
    static const QRegularExpression oneWord(QStringLiteral("\\A\\S+\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (result == 0 && oneWord.match(key).hasMatch() && oneWord.match(value).hasMatch()
        && readConfigValue(key) != value)
        __builtin_trap();
    const QStringList left = QDir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (left != QStringList{name})
        __builtin_trap();   // no temporary file stays behind
    return 0;
}
