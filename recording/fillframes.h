// Filling missing frames: cuts each of up to eight sensor streams to a time window and fills
// every gap with placeholder frames, so consecutive frames lie about 512 ticks apart.
#pragma once

#include <QVector>

/// For each stream s (0..7) whose frameTimes[s] is set and holds two frames or more:
/// - frames later than *windowEnd + 4 are removed (frame 0 is never tested against the end);
/// - of the rest, the frames before the first one at *windowStart - 3 or later are removed
///   (the last frame stays when none is that late); both tests take times modulo 2^47;
/// - a gap of n + 1 frame periods (rounded half up, n >= 1) between two remaining frames gets
///   n frames (at most 345600) on the earlier frame's 512-tick grid: 64 ADC zeros, the earlier
///   frame's temperature, accelX and accelY, four copies of its last accelZ, quality 4,
///   filledFlags 1, shortFrames 0 and extraBytes 0; qDebug gets "Missing Frames n".
/// Vectors shared with other copies are detached first. A stream whose vectors are missing or
/// of inconsistent lengths, whose times are negative or decrease, or which has a gap of 2^40
/// ticks or more is left as it is. The cost grows with the frames and the frames inserted.
void fillMissingFrames(const qint64 *windowStart, const qint64 *windowEnd,
                       QVector<qint64> *const frameTimes[8], QVector<quint8> *const shortFrames[8],
                       QVector<quint8> *const filledFlags[8], QVector<qint16> *const adc[8],
                       QVector<qint16> *const temperature[8], QVector<qint16> *const accelX[8],
                       QVector<qint16> *const accelY[8], QVector<qint16> *const accelZ[8],
                       QVector<quint8> *const quality[8], QVector<quint8> *const extraBytes[8]);
