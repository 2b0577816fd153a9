// Test support for fillMissingFrames: eight streams of per-frame series with the pointer arrays
// the function takes, a seeded generator of streams with gaps, short frames and window cuts,
// and the reference walk the fast version must match.
#pragma once

#include <QRandomGenerator>
#include <QStringList>
#include <QVector>

struct FrameStreams {
    QVector<qint64> times[8];
    QVector<quint8> shorts[8], filled[8];
    QVector<qint16> adc[8], temperature[8], accelX[8], accelY[8], accelZ[8];
    QVector<quint8> quality[8], extra[8];
    bool absent[8] = {};   // frameTimes pointer null

    // Appends one measured frame to stream s.
    void addFrame(int s, qint64 time, bool isShort = false);

    bool operator==(const FrameStreams &other) const;
};

using FillFunction = void (*)(const qint64 *, const qint64 *, QVector<qint64> *const[8],
                              QVector<quint8> *const[8], QVector<quint8> *const[8],
                              QVector<qint16> *const[8], QVector<qint16> *const[8],
                              QVector<qint16> *const[8], QVector<qint16> *const[8],
                              QVector<qint16> *const[8], QVector<quint8> *const[8],
                              QVector<quint8> *const[8]);

/// Runs fill over the streams; returns the debug messages it wrote, in order. `nullSeries`
/// ("shortFrames", "adc", ...) hands a null pointer for that series in every stream.
QStringList runFill(FillFunction fill, FrameStreams &streams, qint64 windowStart, qint64 windowEnd,
                    const QString &nullSeries = QString());

struct StreamShape {
    int frames = 400;        // frames per stream, varied by up to -50 %
    int gaps = 20;           // gaps per stream
    int maxMissing = 12;     // frame periods a gap lacks at most
};

/// Eight streams and a window from the seed: gaps of all sizes (below and above 768 ticks),
/// equal times, short frames, windows that cut either end or everything, times around 2^47.
struct GeneratedCase {
    FrameStreams streams;
    qint64 windowStart, windowEnd;
};
GeneratedCase generateCase(quint32 seed, const StreamShape &shape = StreamShape());

/// The walk from the last frame to the first, removing and inserting in place as it goes.
/// Cost: frames x gaps.
void referenceFillMissingFrames(const qint64 *windowStart, const qint64 *windowEnd,
                                QVector<qint64> *const frameTimes[8],
                                QVector<quint8> *const shortFrames[8],
                                QVector<quint8> *const filledFlags[8], QVector<qint16> *const adc[8],
                                QVector<qint16> *const temperature[8],
                                QVector<qint16> *const accelX[8], QVector<qint16> *const accelY[8],
                                QVector<qint16> *const accelZ[8], QVector<quint8> *const quality[8],
                                QVector<quint8> *const extraBytes[8]);
