#include "recording/fillframes.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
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

struct Segment {
    qsizetype begin, end;   // input frames kept as one block (may be none)
    qsizetype source;       // the frame whose values the frames inserted behind it take
    qint32 inserted;
};

// Where a frame's elements start in one series, and how many an inserted frame has.
struct Layout {
    int perFrame;                              // 1 or 4; 0: from adcStart
    int perInserted;
    const std::vector<qsizetype> *adcStart;
    qsizetype at(qsizetype frame) const
    {
        return perFrame ? perFrame * frame : (*adcStart)[size_t(frame)];
    }
};

// Rearranges one series in place: blocks that move to the front are moved front first, the
// others back first, so no block overwrites one not yet moved. Values of inserted frames are
// taken (valueOf) before anything moves. A shared vector is detached by data().
template <typename T, typename ValueOf, typename Fill>
void reshape(QVector<T> &series, const std::vector<Segment> &segments, const Layout &layout,
             ValueOf valueOf, Fill fill)
{
    struct Move {
        qsizetype in, out, own;
        T value;
    };
    std::vector<Move> moves;
    moves.reserve(segments.size());
    const T *old = series.constData();
    qsizetype size = 0;
    for (const Segment &seg : segments) {
        const qsizetype in = layout.at(seg.begin), own = layout.at(seg.end) - in;
        moves.push_back({in, size, own, seg.inserted ? T(valueOf(old, seg.source)) : T()});
        size += own + qsizetype(seg.inserted) * layout.perInserted;
    }
    const qsizetype oldSize = series.size();
    if (size > oldSize)
        series.resize(size);
    T *d = series.data();
    for (const Move &m : moves) {
        if (m.out < m.in)
            std::memmove(d + m.out, d + m.in, size_t(m.own) * sizeof(T));
    }
    for (size_t k = moves.size(); k-- > 0;) {
        const Move &m = moves[k];
        if (m.out > m.in)
            std::memmove(d + m.out, d + m.in, size_t(m.own) * sizeof(T));
        fill(d + m.out + m.own, segments[k].inserted, m.value);
    }
    if (size < oldSize)
        series.resize(size);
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

    // Kept frames between two changes (a gap filled, a frame dropped) stay one block in every
    // series; each block moves once, and the frames inserted behind it are written once.
    std::vector<Segment> segments;
    qsizetype begin = first;
    for (qsizetype i = first; i < frames; ++i) {
        const qint32 n = inserted[size_t(i)];
        if (dropped[size_t(i)]) {
            if (begin < i)
                segments.push_back({begin, i, i - 1, 0});
            if (n)
                segments.push_back({i + 1, i + 1, i, n});
            begin = i + 1;
        } else if (n) {
            segments.push_back({begin, i + 1, i, n});
            begin = i + 1;
        }
    }
    if (begin < frames)
        segments.push_back({begin, frames, frames - 1, 0});

    std::vector<qsizetype> adcStart(size_t(frames) + 1, 0);
    for (qsizetype i = 0; i < frames; ++i)
        adcStart[size_t(i) + 1] = adcStart[size_t(i)] + adcCount(s.shorts->at(i));

    const Layout one{1, 1, nullptr}, four{4, 4, nullptr}, samples{0, 64, &adcStart};
    const auto copyOf = [](const auto *series, qsizetype source) { return series[source]; };
    const auto repeat = [](auto *out, qint32 n, auto value) { std::fill_n(out, n, value); };
    const auto constant = [](auto value) {
        return [value](decltype(value) *out, qint32 n, decltype(value)) { std::fill_n(out, n, value); };
    };
    reshape(*s.times, segments, one, copyOf, [](qint64 *out, qint32 n, qint64 earlier) {
        for (qint32 k = 1; k <= n; ++k)
            out[k - 1] = earlier + framePeriod * k;
    });
    reshape(*s.temperature, segments, one, copyOf, repeat);
    reshape(*s.accelX, segments, one, copyOf, repeat);
    reshape(*s.accelY, segments, one, copyOf, repeat);
    reshape(*s.accelZ, segments, four,
            [](const qint16 *z, qsizetype source) { return z[4 * source + 3]; },
            [](qint16 *out, qint32 n, qint16 last) { std::fill_n(out, 4 * qsizetype(n), last); });
    reshape(*s.adc, segments, samples, copyOf,
            [](qint16 *out, qint32 n, qint16) { std::fill_n(out, 64 * qsizetype(n), qint16(0)); });
    reshape(*s.filled, segments, one, copyOf, constant(quint8(1)));
    reshape(*s.quality, segments, one, copyOf, constant(quint8(4)));
    reshape(*s.extra, segments, one, copyOf, constant(quint8(0)));
    reshape(*s.shorts, segments, one, copyOf, constant(quint8(0)));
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
