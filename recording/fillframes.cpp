#include "recording/fillframes.h"

#include <QDebug>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 framePeriod = 512;
constexpr qint64 maxInserted = 345600;                 // 12 hours of frames per gap
constexpr qint64 windowMask = (qint64(1) << 47) - 1;   // window tests take times modulo 2^47
constexpr qint64 gapLimit = qint64(1) << 40;           // beyond it n no longer fits an int

struct Stream {
    QVector<qint64> *times;
    QVector<quint8> *shorts, *filled;
    QVector<qint16> *adc, *temperature, *accelX, *accelY, *accelZ;
    QVector<quint8> *quality, *extra;
};

int adcCount(quint8 shortByte)
{
    return shortByte ? 62 : 64;
}

bool consistent(const Stream &s)
{
    if (!s.shorts || !s.filled || !s.adc || !s.temperature || !s.accelX || !s.accelY
        || !s.accelZ || !s.quality || !s.extra)
        return false;
    const qsizetype f = s.times->size();
    if (s.shorts->size() != f || s.filled->size() != f || s.temperature->size() != f
        || s.accelX->size() != f || s.accelY->size() != f || s.quality->size() != f
        || s.extra->size() != f || s.accelZ->size() != 4 * f)
        return false;
    const qint64 *t = s.times->constData();
    if (t[0] < 0)
        return false;
    qsizetype samples = 0;
    for (qsizetype i = 0; i < f; ++i) {
        if (i > 0 && (t[i] < t[i - 1] || t[i] - t[i - 1] >= gapLimit))
            return false;
        samples += adcCount(s.shorts->at(i));
    }
    return samples == s.adc->size();
}

void fillStream(const Stream &s, qint64 windowStart, qint64 windowEnd)
{
    const qsizetype frames = s.times->size();
    const qint64 *t = s.times->constData();

    // The walk from the last frame to the first decides everything from the frames' own
    // times; nothing is moved until it is over.
    std::vector<char> dropped(size_t(frames), 0);
    std::vector<qint32> inserted(size_t(frames), 0);
    qsizetype first = 0;
    bool changed = false;
    for (qsizetype b = frames - 1; b >= 1; --b) {
        if ((t[b] & windowMask) - 4 > windowEnd) {
            dropped[size_t(b)] = 1;
            changed = true;
            continue;
        }
        if ((t[b - 1] & windowMask) + 3 < windowStart) {
            first = b;
            changed = true;
            break;
        }
        const qint64 n = (t[b] - t[b - 1] + framePeriod / 2) / framePeriod - 1;
        if (n >= 1) {
            qDebug() << "Missing Frames" << n;
            inserted[size_t(b - 1)] = qint32(std::min(n, maxInserted));
            changed = true;
        }
    }
    if (!changed)
        return;

    const quint8 *shorts = s.shorts->constData();
    qsizetype outFrames = 0, outSamples = 0;
    for (qsizetype i = first; i < frames; ++i) {
        if (!dropped[size_t(i)]) {
            ++outFrames;
            outSamples += adcCount(shorts[i]);
        }
        outFrames += inserted[size_t(i)];
        outSamples += 64 * qsizetype(inserted[size_t(i)]);
    }

    // New vectors replace the caller's, so copies that shared the old data keep it.
    QVector<qint64> times(outFrames);
    QVector<quint8> shortsOut(outFrames), filled(outFrames), quality(outFrames), extra(outFrames);
    QVector<qint16> adc(outSamples), temperature(outFrames), accelX(outFrames), accelY(outFrames);
    QVector<qint16> accelZ(4 * outFrames);
    qint64 *oTime = times.data();
    quint8 *oShort = shortsOut.data(), *oFilled = filled.data(), *oQuality = quality.data(),
           *oExtra = extra.data();
    qint16 *oAdc = adc.data(), *oTemp = temperature.data(), *oX = accelX.data(),
           *oY = accelY.data(), *oZ = accelZ.data();
    const quint8 *iFilled = s.filled->constData(), *iQuality = s.quality->constData(),
                 *iExtra = s.extra->constData();
    const qint16 *iAdc = s.adc->constData(), *iTemp = s.temperature->constData(),
                 *iX = s.accelX->constData(), *iY = s.accelY->constData(),
                 *iZ = s.accelZ->constData();

    for (qsizetype i = 0; i < frames; ++i) {
        const int samples = adcCount(shorts[i]);
        if (i >= first) {
            if (!dropped[size_t(i)]) {
                *oTime++ = t[i];
                *oShort++ = shorts[i];
                *oFilled++ = iFilled[i];
                *oTemp++ = iTemp[i];
                *oX++ = iX[i];
                *oY++ = iY[i];
                *oQuality++ = iQuality[i];
                *oExtra++ = iExtra[i];
                oZ = std::copy_n(iZ + 4 * i, 4, oZ);
                oAdc = std::copy_n(iAdc, samples, oAdc);
            }
            const qint32 n = inserted[size_t(i)];
            for (qint32 k = 1; k <= n; ++k) {
                *oTime++ = t[i] + framePeriod * k;
                *oTemp++ = iTemp[i];
                *oX++ = iX[i];
                *oY++ = iY[i];
                oZ = std::fill_n(oZ, 4, iZ[4 * i + 3]);
            }
            oShort = std::fill_n(oShort, n, quint8(0));
            oFilled = std::fill_n(oFilled, n, quint8(1));
            oQuality = std::fill_n(oQuality, n, quint8(4));
            oExtra = std::fill_n(oExtra, n, quint8(0));
            oAdc = std::fill_n(oAdc, 64 * qsizetype(n), qint16(0));
        }
        iAdc += samples;
    }

    *s.times = std::move(times);
    *s.shorts = std::move(shortsOut);
    *s.filled = std::move(filled);
    *s.adc = std::move(adc);
    *s.temperature = std::move(temperature);
    *s.accelX = std::move(accelX);
    *s.accelY = std::move(accelY);
    *s.accelZ = std::move(accelZ);
    *s.quality = std::move(quality);
    *s.extra = std::move(extra);
}

} // namespace

void fillMissingFrames(const qint64 *windowStart, const qint64 *windowEnd,
                       QVector<qint64> *const frameTimes[8], QVector<quint8> *const shortFrames[8],
                       QVector<quint8> *const filledFlags[8], QVector<qint16> *const adc[8],
                       QVector<qint16> *const temperature[8], QVector<qint16> *const accelX[8],
                       QVector<qint16> *const accelY[8], QVector<qint16> *const accelZ[8],
                       QVector<quint8> *const quality[8], QVector<quint8> *const extraBytes[8])
{
    if (!windowStart || !windowEnd || !frameTimes)
        return;
    for (int s = 0; s < 8; ++s) {
        if (!frameTimes[s] || frameTimes[s]->size() < 2)
            continue;
        const auto at = [s](auto *const series[8]) { return series ? series[s] : nullptr; };
        const Stream stream{frameTimes[s], at(shortFrames), at(filledFlags), at(adc),
                            at(temperature), at(accelX), at(accelY), at(accelZ),
                            at(quality), at(extraBytes)};
        if (consistent(stream))
            fillStream(stream, *windowStart, *windowEnd);
    }
}
