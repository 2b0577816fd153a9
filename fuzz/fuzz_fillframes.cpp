// fillMissingFrames on arbitrary series, invariants broken or not. Per stream the input picks
// which vectors exist, how many frames there are, times from deltas (steady, gaps, steps back,
// huge jumps), short frames, and a length to break. Afterwards a stream the function must
// leave alone is as it was, a copy sharing its vectors is untouched, and every other stream is
// consistent: all series as long as the frames say, times never decreasing.
#include "recording/fillframes.h"

#include <QVector>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

struct Input {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return uint16_t(byte() << 8 | byte()); }
};

// QList's own == hands a null pointer to memcmp for two empty lists of which one holds a block.
template <typename T>
bool same(const QVector<T> &a, const QVector<T> &b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
}

struct Series {
    QVector<qint64> times;
    QVector<quint8> shorts, filled, quality, extra;
    QVector<qint16> adc, temperature, accelX, accelY, accelZ;
    bool operator==(const Series &o) const
    {
        return same(times, o.times) && same(shorts, o.shorts) && same(filled, o.filled)
               && same(quality, o.quality) && same(extra, o.extra) && same(adc, o.adc)
               && same(temperature, o.temperature) && same(accelX, o.accelX)
               && same(accelY, o.accelY) && same(accelZ, o.accelZ);
    }
};

qint64 delta(Input &in)
{
    const uint8_t kind = in.byte();
    const uint16_t v = in.word();
    switch (kind & 7) {
    case 0: case 1: case 2: case 3: return 512 + (v % 64) - 32;      // steady, with jitter
    case 4: return qint64(v % 200) * 512;                             // a gap (or a repeat)
    case 5: return -qint64(v);                                        // a step back
    case 6:   // huge, up to 2^41, but rarely: the largest fill costs most of a run's time
        return v >> 8 == 0xFF ? qint64(1) << (30 + v % 12) : qint64(v % 512) * 512;
    default: return qint64(v % 64) * 4096;                            // a pause of seconds
    }
}

template <typename T>
QVector<T> own(const QVector<T> &v)
{
    QVector<T> copy = v;
    copy.detach();
    return copy;
}

Series deepCopy(const Series &s)
{
    return {own(s.times), own(s.shorts), own(s.filled), own(s.quality), own(s.extra),
            own(s.adc), own(s.temperature), own(s.accelX), own(s.accelY), own(s.accelZ)};
}

bool consistent(const Series &s)
{
    const qsizetype f = s.times.size();
    qsizetype samples = 0;
    for (qsizetype i = 0; i < f; ++i) {
        if (i > 0 && s.times[i] < s.times[i - 1])
            return false;
        samples += s.shorts[i] ? 62 : 64;
    }
    return s.shorts.size() == f && s.filled.size() == f && s.temperature.size() == f
           && s.accelX.size() == f && s.accelY.size() == f && s.quality.size() == f
           && s.extra.size() == f && s.accelZ.size() == 4 * f && s.adc.size() == samples;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in{data, size};
    std::array<Series, 8> series;
    std::array<uint16_t, 8> present{};   // bit 0: times, bits 1..9 the other nine vectors
    std::array<bool, 8> mustStay{};
    qint64 windowStart = qint64(in.word()) << (in.byte() % 48);
    qint64 windowEnd = in.byte() & 1 ? windowStart + (qint64(in.word()) << (in.byte() % 40))
                                     : (qint64(1) << 62) + in.word();
    if (in.byte() == 0xFF)
        windowStart = -windowStart;

    int hugeGaps = 0;
    for (int s = 0; s < 8; ++s) {
        Series &d = series[size_t(s)];
        present[size_t(s)] = in.word() | 1;
        const uint8_t shape = in.byte();
        const int frames = in.byte() % 24;
        qint64 t = qint64(in.word()) << (shape & 0x0F);
        if (shape & 0x10)
            t = -t;
        for (int i = 0; i < frames; ++i) {
            if (i > 0) {
                qint64 step = delta(in);
                // One gap of the largest fill per input keeps a run fast enough.
                if (step > 512 * 345600 && ++hugeGaps > 1)
                    step = 512;
                t += step;
            }
            const uint8_t shortByte = in.byte() & 1;
            d.times << t;
            d.shorts << shortByte;
            d.filled << 0;
            d.quality << quint8(i);
            d.extra << quint8(i + 1);
            d.temperature << qint16(i * 3);
            d.accelX << qint16(-i);
            d.accelY << qint16(i * 7);
            for (int k = 0; k < 4; ++k)
                d.accelZ << qint16(i * 4 + k);
            for (int k = 0; k < (shortByte ? 62 : 64); ++k)
                d.adc << qint16(i * 64 + k);
        }
        // Break a length: bit 5 of the shape, the series from bits 6..7 and one more byte.
        if (shape & 0x20) {
            switch ((shape >> 6) + 4 * (in.byte() & 1)) {
            case 0: d.adc.resize(qMax(qsizetype(0), d.adc.size() - 1)); break;
            case 1: d.accelZ << 0; break;
            case 2: d.quality.clear(); break;
            case 3: d.times << t; break;
            case 4: d.shorts << 1; break;
            case 5: d.extra << 1; break;
            case 6: d.temperature.clear(); break;
            default: d.adc << 1 << 2; break;
            }
        }
        // Other implicit conditions to leave the stream alone:
        bool negative = false, gapTooLarge = false;
        for (qsizetype i = 0; i < d.times.size(); ++i) {
            negative = negative || d.times[i] < 0;
            gapTooLarge = gapTooLarge || (i > 0 && d.times[i] - d.times[i - 1] >= (qint64(1) << 40));
        }
        mustStay[size_t(s)] = (present[size_t(s)] & 0x3FF) != 0x3FF || d.times.size() < 2
                              || !consistent(d) || negative || gapTooLarge;
    }

    auto pick = [&](int s, int bit, auto *v) { return present[size_t(s)] >> bit & 1 ? v : nullptr; };
    QVector<qint64> *times[8];
    QVector<quint8> *shorts[8], *filled[8], *quality[8], *extra[8];
    QVector<qint16> *adc[8], *temperature[8], *accelX[8], *accelY[8], *accelZ[8];
    for (int s = 0; s < 8; ++s) {
        Series &d = series[size_t(s)];
        times[s] = pick(s, 0, &d.times);
        shorts[s] = pick(s, 1, &d.shorts);
        filled[s] = pick(s, 2, &d.filled);
        adc[s] = pick(s, 3, &d.adc);
        temperature[s] = pick(s, 4, &d.temperature);
        accelX[s] = pick(s, 5, &d.accelX);
        accelY[s] = pick(s, 6, &d.accelY);
        accelZ[s] = pick(s, 7, &d.accelZ);
        quality[s] = pick(s, 8, &d.quality);
        extra[s] = pick(s, 9, &d.extra);
    }
    // Copies share the vectors until the function detaches them.
    const std::array<Series, 8> shared = series;
    std::array<Series, 8> before;
    for (int s = 0; s < 8; ++s)
        before[size_t(s)] = deepCopy(series[size_t(s)]);
    const bool noStart = in.byte() == 0x5A;
    fillMissingFrames(noStart ? nullptr : &windowStart, &windowEnd, times, shorts, filled, adc,
                      temperature, accelX, accelY, accelZ, quality, extra);
    for (int s = 0; s < 8; ++s) {
        const Series &d = series[size_t(s)];
        if ((mustStay[size_t(s)] || noStart) && !(d == before[size_t(s)]))
            __builtin_trap();
        if (!(shared[size_t(s)] == before[size_t(s)]))
            __builtin_trap();   // a vector changed without being detached
        // Times cross 2^47 nowhere here below the window's reach, so a kept stream is ordered.
        if (!mustStay[size_t(s)] && !consistent(d))
            __builtin_trap();
    }
    return 0;
}

// The function reports each gap on qDebug; the fuzzer's output stays readable without it.
#include <QtGlobal>
namespace {
const bool quiet = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return true;
}();
}
