// EDF+ export ("EDF+C"): the 2048-byte header for seven signals, then 8-second data records of
// 64 frames, each with the samples of six signals and an annotation signal of 128 bytes.
#pragma once

#include <QDataStream>
#include <QDateTime>
#include <QString>
#include <QVector>

constexpr int edfHeaderBytes = 2048;
constexpr int edfRecordBytes = 9344;
constexpr int edfAnnotationBytes = 128;
constexpr qint64 edfRecordTicks = 32768;   // 8 s of 1/4096-s ticks

/// Header date and time written for an invalid `start`: 1 January 1985, 00:00:00, the
/// earliest date EDF+ can express, which readers take for "start unknown".
constexpr char edfUnknownStart[] = "01.01.8500.00.00";

/// Writes the 2048 header bytes raw (the stream's byte order does not matter). `patient` and
/// `recording` go as UTF-8, cut at a character boundary to 80 bytes and padded with spaces.
void writeEdfHeader(QDataStream &stream, const QString &patient, const QString &recording,
                    const QDateTime &start, int recordCount);

/// Writes the data records for which every sample vector is complete, the samples in the
/// stream's byte order (set it to little-endian, as EDF+ requires). Each record's annotation
/// signal holds its time-keeping TAL at 8 x (firstRecord + r) seconds and up to three tags from
/// the front of tagTimes/tagTexts (a tag no later than the record's first frame time + 32768);
/// written tags are removed from both vectors. A tag that does not fit whole waits for the next
/// record; a text too long for any record is shortened at a UTF-8 character boundary.
/// Shows "Writing EDF file" in a window-modal progress dialog when it takes longer than 3 s.
/// @return the number of records written (0 when temperature holds fewer than 64 samples),
///         -1 when the stream reports a write failure
int writeEdfRecords(QDataStream &stream, const QVector<qint16> &adc,
                    const QVector<qint16> &temperature, const QVector<qint16> &accelX,
                    const QVector<qint16> &accelY, const QVector<qint16> &accelZ,
                    const QVector<quint8> &quality, int firstRecord, qint64 startTicks,
                    const QVector<qint64> &frameTimes, QVector<qint64> &tagTimes,
                    QVector<QString> &tagTexts);

/// @return word's two low bits (0..3); clears them in word
int takeLowBits(quint16 &word);
