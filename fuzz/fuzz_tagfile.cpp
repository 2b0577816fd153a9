// readTagFile on an arbitrary file under an arbitrary name. Input: the file name (at most 64
// bytes, a '/' read as '_'), a NUL, the file's bytes. The vectors start with two entries of
// their own; afterwards they are as before (-1) or hold that many more entries, still the same
// size and sorted by time.
#include "fuzzsetup.h"

#include "recording/tagfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nameEnd = input.indexOf('\0');
    if (nameEnd <= 0 || nameEnd > 64)
        return 0;
    QByteArray name = input.left(nameEnd);
    name.replace('/', '_');
    if (name == "." || name == "..")
        return 0;
    const QString path = fuzzWorkDir() + QLatin1Char('/') + QString::fromUtf8(name);
    const QByteArray contents = input.mid(nameEnd + 1);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size())
            return 0;   // a name the file system refuses (e.g. too long after decoding)
    }

    QVector<qint64> times = {-5, 1LL << 50};
    QVector<QString> texts = {QStringLiteral("early"), QStringLiteral("late")};
    const QVector<qint64> timesBefore = times;
    const QVector<QString> textsBefore = texts;
    const int result = readTagFile(path, &times, &texts);
    QFile::remove(path);

    if (result < -1)
        __builtin_trap();
    if (result == -1 && (times != timesBefore || texts != textsBefore))
        __builtin_trap();
    if (result >= 0 && (times.size() != texts.size() || times.size() != timesBefore.size() + result))
        __builtin_trap();
    if (!std::is_sorted(times.begin(), times.end()))
        __builtin_trap();

    // Vectors of different sizes, or none, are refused untouched.
    QVector<qint64> one = {1};
    QVector<QString> none;
    if (readTagFile(path, &one, &none) != -1 || one.size() != 1 || readTagFile(path, nullptr, &none) != -1)
        __builtin_trap();
    return 0;
}
