#include "recording/tagfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>

#include "devicelink/commands.h"
#include "devicelink/deviceclock.h"

namespace {

constexpr int recordSize = 7;          // 6 time bytes, type
constexpr uint8_t minusTag = 1;
constexpr uint8_t plusTag = 2;
constexpr int nameTimeLength = 15;     // "yyyyMMdd_hhmmss"
constexpr int nameTailLength = 23;     // the time and "_TAG.txt"
// Beyond this a time field cannot be a tag's time; it reads as no number.
constexpr double maxFieldMs = 1e15;

const QString nameTimeFormat = QStringLiteral("yyyyMMdd_hhmmss");

qint64 recordMs(const Packet &reply, int record)
{
    return msFromTicks(ticksFromBytes(reply.payload + 1 + recordSize * record));
}

uint8_t recordType(const Packet &reply, int record)
{
    return reply.payload[1 + recordSize * record + 6];
}

// Seconds with three digits of milliseconds; an offset before the start gets a minus sign.
QString offsetText(qint64 ms)
{
    const qint64 magnitude = ms < 0 ? -ms : ms;
    return (ms < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 1000)
        + QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
}

bool writeLine(QTextStream *out, const QString &line)
{
    *out << line << '\n';
    out->flush();
    return out->status() == QTextStream::Ok;
}

bool writeTagFile(const Packet &reply, int records)
{
    const qint64 startMs = recordMs(reply, 0);
    const QString startText = timeEpoch().addMSecs(startMs).toString(nameTimeFormat);
    // Written beside the old file and put in its place only when complete; in a directory the
    // user may not write, an existing file that the user may write is rewritten in place.
    QSaveFile file(QStringLiteral("D%1_TAG.txt").arg(startText));
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    bool ok = writeLine(&out, QStringLiteral("0.000\tTagStart ") + startText);
    for (int k = 0; k < records && ok; ++k) {
        const QString offset = offsetText(recordMs(reply, k) - startMs);
        if (recordType(reply, k) == minusTag)
            ok = writeLine(&out, offset + QStringLiteral("\tMinus"));
        else if (recordType(reply, k) == plusTag)
            ok = writeLine(&out, offset + QStringLiteral("\tPlus"));
    }
    ok = ok && writeLine(&out, offsetText(recordMs(reply, records - 1) - startMs) + QStringLiteral("\tTagEnd"));
    // Without a commit the half-written file is dropped and an older one stays (written in
    // place, it stays as far as it got).
    return ok && file.commit();
}

// Single precision as the file's writer meant it, multiplied in double: 1.005 is 1004 ms.
qint64 fieldMs(const QString &field)
{
    bool ok = false;
    const float seconds = field.toFloat(&ok);
    const double ms = double(seconds) * 1000.0;
    if (!ok || !std::isfinite(ms) || std::fabs(ms) > maxFieldMs)
        return 0;
    return qint64(ms);
}

} // namespace

int downloadTags(HANDLE *port)
{
    Packet reply;
    if (getControllerStatus(port, &reply) != 0)
        return -1;
    if (readTagList(port, &reply) != 0)
        return -1;
    // Bytes after the last complete record are ignored; without one there is no start.
    const int records = reply.length > 1 ? (reply.length - 1) / recordSize : 0;
    if (records == 0)
        return 0;
    return writeTagFile(reply, records) ? records : -1;
}

int readTagFile(const QString &path, QVector<qint64> *times, QVector<QString> *texts)
{
    if (!times || !texts || times->size() != texts->size())
        return -1;
    if (path.size() < nameTailLength || path.right(7).left(3) != QLatin1String("TAG"))
        return -1;
    const QString startText = path.right(nameTailLength).left(nameTimeLength);
    const QDateTime start = QDateTime::fromString(startText, QStringLiteral("yyyyMMdd_HHmmss"));
    if (!start.isValid())
        return -1;
    const qint64 startTicks = deviceTicks(start);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QTextStream in(&file);
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    int stored = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QStringList parts = line.split(whitespace);
        if (stored == 0 && parts.last() != startText)
            return -1;
        const QString &field = parts.first();
        const QString text = line.mid(field.size() + 1);
        if (text.isEmpty())
            continue;
        const qint64 time = startTicks + (fieldMs(field) * 4096) / 1000;
        const auto at = std::upper_bound(times->begin(), times->end(), time);
        const qsizetype position = at - times->begin();
        times->insert(position, time);
        texts->insert(position, text);
        ++stored;
    }
    return stored;
}
