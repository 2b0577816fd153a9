/*
 * Writes an EDF+ file in two steps that must run in order: writeEdfHeader emits the fixed
 * 2048-byte header (256 general bytes plus 256 per signal), and writeEdfRecords then appends the
 * data records. Both draw on the same seven-entry signal table, whose order is also the order in
 * which each record packs its samples. Each record takes the r-th slice of every sample vector,
 * converts quality bytes to words, and ends with a 128-byte annotation block of TAL strings. Tags
 * are taken from the front of the caller's tag vectors, so a later call continues where the last
 * one stopped.
 */
#include "recording/edf.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProgressDialog>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// At most maxBytes of the text's UTF-8, never ending inside a character.
QByteArray utf8Prefix(const QString &text, qsizetype maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return bytes;
    qsizetype n = maxBytes;
    // bytes[n] is the first byte to be dropped; while it is a continuation byte, the character it
    // belongs to is dropped whole. For example, "é" (two bytes) with maxBytes 1 yields an empty
    // array.
    while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80)
        --n;
    bytes.truncate(n);
    return bytes;
}

void appendField(QByteArray &out, const QByteArray &text, int width)
{
    // Longer text is cut at width bytes, and shorter text is padded with spaces. Callers cut UTF-8
    // text beforehand so that this cut never splits a character.
    const QByteArray cut = text.left(width);
    out += cut;
    out += QByteArray(width - cut.size(), ' ');
}

struct SignalHeader {
    const char *label, *dimension, *physMin, *physMax, *digMin, *digMax, *samples;
};

// The row order must match the order of putSamples calls in writeEdfRecords. The samples column is
// per 8-second record: 4096 + 64 + 64 + 256 + 64 + 64 words plus 128 annotation bytes give
// edfRecordBytes, 9344.
const SignalHeader signalHeaders[7] = {
    {"ADC", "uV", "-800", "800", "-32768", "32767", "4096"},
    {"Accel. X-axis", "g", "-2", "2", "-32768", "32767", "64"},
    {"Accel. Y-axis", "g", "-2", "2", "-32768", "32767", "64"},
    {"Accel. Z-axis", "g", "-2", "2", "-32768", "32767", "256"},
    {"Temperature", "degreeC", "-47", "241", "0", "4080", "64"},
    {"Sample Quality", "", "-1", "3", "-4096", "12288", "64"},
    {"EDF Annotations", "", "-1", "1", "-32768", "32767", "64"},
};

// "+" or "-" and the seconds as a float with six significant digits. Plain decimals only:
// EDF+ onsets have no exponent form, so 1.23457e+06 is written as 1234570.
QByteArray onsetText(qint64 tagTime, qint64 startTicks)
{
    // Ticks are 1/4096 s, so a difference of 6144 ticks gives "+1.5".
    const float seconds = float((double(tagTime) - double(startTicks)) / 4096.0);
    QString digits = QString::number(std::fabs(double(seconds)), 'g', 6);
    if (digits.contains(QLatin1Char('e')))
        digits = QString::number(digits.toDouble(), 'f', 0);
    return (seconds < 0 ? "-" : "+") + digits.toLatin1();
}

QByteArray timeKeepingTal(qint64 seconds)
{
    // For seconds = 24 this yields "+24", then two 0x14 bytes and a 0x00, which is the
    // time-keeping TAL with an empty annotation.
    return (seconds < 0 ? "" : "+") + QByteArray::number(seconds) + QByteArray("\x14\x14\0", 3);
}

// A tag belongs to a record when it is no later than the record's first frame + 8 s.
bool tagDue(qint64 tagTime, qint64 recordStart)
{
    // If adding 8 s to recordStart would overflow, every tag counts as due.
    return recordStart > std::numeric_limits<qint64>::max() - edfRecordTicks
           || tagTime <= recordStart + edfRecordTicks;
}

void putSamples(char *&out, const qint16 *samples, qsizetype count, QDataStream::ByteOrder order)
{
    if (order == QDataStream::LittleEndian)
        qToLittleEndian<qint16>(samples, count, out);
    else
        qToBigEndian<qint16>(samples, count, out);
    // The qToEndian calls write count values but do not move out, so it is advanced here by the
    // bytes written.
    out += 2 * count;
}

} // namespace

void writeEdfHeader(QDataStream &stream, const QString &patient, const QString &recording,
                    const QDateTime &start, int recordCount)
{
    QByteArray h;
    h.reserve(edfHeaderBytes);
    appendField(h, "0", 8);
    appendField(h, utf8Prefix(patient, 80), 80);
    appendField(h, utf8Prefix(recording, 80), 80);
    // The C locale keeps the digits ASCII; the format fills exactly the 16-byte start date and
    // time fields.
    appendField(h, start.isValid() ? QLocale::c().toString(start, QStringLiteral("dd.MM.yyhh.mm.ss")).toLatin1()
                                   : QByteArray(edfUnknownStart), 16);
    appendField(h, QByteArray::number(edfHeaderBytes), 8);
    appendField(h, "EDF+C", 44);
    appendField(h, QByteArray::number(recordCount), 8);
    appendField(h, "8", 8);
    appendField(h, "7", 4);

    for (const SignalHeader &s : signalHeaders) appendField(h, s.label, 16);
    for (int i = 0; i < 7; ++i) appendField(h, "", 80);   // transducer type
    for (const SignalHeader &s : signalHeaders) appendField(h, s.dimension, 8);
    for (const SignalHeader &s : signalHeaders) appendField(h, s.physMin, 8);
    for (const SignalHeader &s : signalHeaders) appendField(h, s.physMax, 8);
    for (const SignalHeader &s : signalHeaders) appendField(h, s.digMin, 8);
    for (const SignalHeader &s : signalHeaders) appendField(h, s.digMax, 8);
    for (int i = 0; i < 7; ++i) appendField(h, "", 80);   // prefiltering
    for (const SignalHeader &s : signalHeaders) appendField(h, s.samples, 8);
    for (int i = 0; i < 7; ++i) appendField(h, "", 32);   // reserved

    stream.writeRawData(h.constData(), int(h.size()));
}

int writeEdfRecords(QDataStream &stream, const QVector<qint16> &adc,
                    const QVector<qint16> &temperature, const QVector<qint16> &accelX,
                    const QVector<qint16> &accelY, const QVector<qint16> &accelZ,
                    const QVector<quint8> &quality, int firstRecord, qint64 startTicks,
                    const QVector<qint64> &frameTimes, QVector<qint64> &tagTimes,
                    QVector<QString> &tagTexts)
{
    // The maximum counts records by accelZ (256 words each), while the loop counts them by
    // temperature.
    QProgressDialog progress(QStringLiteral("Writing EDF file"), QString(), 0,
                             int(accelZ.size() / 256));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(3000);

    if (temperature.size() < 64)
        return 0;

    const QDataStream::ByteOrder order = stream.byteOrder();
    QByteArray record(edfRecordBytes, '\0');
    const qsizetype records = temperature.size() / 64;
    qsizetype r = 0;
    for (; r < records; ++r) {
        if (r % 10 == 0) {
            progress.setValue(int(r));
            QCoreApplication::processEvents();
        }
        // The first record that any vector cannot fill ends the export, and r then counts only the
        // complete records.
        if (adc.size() < 4096 * (r + 1) || accelZ.size() < 256 * (r + 1)
            || accelX.size() < 64 * (r + 1) || accelY.size() < 64 * (r + 1)
            || quality.size() < 64 * (r + 1))
            break;

        char *out = record.data();
        putSamples(out, adc.constData() + 4096 * r, 4096, order);
        putSamples(out, accelX.constData() + 64 * r, 64, order);
        putSamples(out, accelY.constData() + 64 * r, 64, order);
        putSamples(out, accelZ.constData() + 256 * r, 256, order);
        putSamples(out, temperature.constData() + 64 * r, 64, order);
        qint16 words[64];
        for (int i = 0; i < 64; ++i)
            words[i] = qint16(quint16((3 - int(quality[64 * r + i])) * 4096));
        putSamples(out, words, 64, order);

        QByteArray tals = timeKeepingTal(8 * (qint64(firstRecord) + r));
        // Without the record's first frame time no tag can be placed in it.
        const bool timed = 64 * r < frameTimes.size();
        for (int placed = 0; placed < 3 && timed && !tagTimes.isEmpty() && !tagTexts.isEmpty()
                             && tagDue(tagTimes.first(), frameTimes[64 * r]);
             ++placed) {
            const QByteArray onset = onsetText(tagTimes.first(), startTicks);
            // The three bytes are reserved for the 0x14 separating onset and text, the closing
            // 0x14 and the terminating 0x00.
            const qsizetype room = edfAnnotationBytes - tals.size() - onset.size() - 3;
            const QByteArray text = tagTexts.first().toUtf8();
            // The first tag of a record is always placed, cut if needed, so a text too long for
            // any record cannot hold back the tags behind it.
            if (text.size() > room && placed > 0)
                break;   // waits, whole, for the next record
            tals += onset + '\x14' + utf8Prefix(tagTexts.first(), room) + QByteArray("\x14\0", 2);
            tagTimes.removeFirst();
            tagTexts.removeFirst();
        }
        std::memcpy(out, tals.constData(), size_t(tals.size()));
        // The unused annotation bytes are zeroed, because the buffer is reused from the previous
        // record.
        std::memset(out + tals.size(), 0, size_t(edfAnnotationBytes - tals.size()));

        // Records already written stay in the stream when this returns -1.
        if (stream.writeRawData(record.constData(), edfRecordBytes) != edfRecordBytes
            || stream.status() == QDataStream::WriteFailed)
            return -1;
    }
    return int(r);
}

int takeLowBits(quint16 &word)
{
    // For 0x1237 this returns 3 and leaves 0x1234.
    const int bits = word & 3;
    word &= quint16(~3u);
    return bits;
}
