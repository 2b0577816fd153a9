/*
 * Checks a fillMissingFrames implementation against a slow reference. FrameStreams holds eight
 * streams of parallel per-frame series, one entry per frame except adc (62 or 64) and accelZ (4).
 * generateCase fills them from a seed and draws a window; runFill hands their series to a fill
 * function as the pointer arrays it takes and collects its debug output; operator== compares two
 * results series by series.
 */
#include "framestreams.h"

#include <QDebug>
#include <QMutex>

void FrameStreams::addFrame(int s, qint64 time, bool isShort)
{
    // n is the frame's index in its stream; every value below depends on s and n, so a frame moved
    // or dropped shows up as a mismatch.
    const int n = int(times[s].size());
    times[s] << time;
    shorts[s] << quint8(isShort ? 1 : 0);
    // Measured frames get flag 0, or 2 on every third frame, quality 0..3 and extra with the high
    // bit set, so none looks like a frame the reference inserts (flag 1, quality 4, extra 0).
    filled[s] << quint8(n % 3 == 0 ? 2 : 0);
    for (int i = 0; i < (isShort ? 62 : 64); ++i)
        adc[s] << qint16(1000 * s + 7 * n + i + 1);
    temperature[s] << qint16(2000 + n);
    accelX[s] << qint16(-n - 1);
    accelY[s] << qint16(n + 100);
    for (int i = 0; i < 4; ++i)
        accelZ[s] << qint16(10 * n + i + 1);
    quality[s] << quint8(n % 4);
    extra[s] << quint8(0x80 | (n & 0x7F));
}

bool FrameStreams::operator==(const FrameStreams &o) const
{
    for (int s = 0; s < 8; ++s) {
        if (times[s] != o.times[s] || shorts[s] != o.shorts[s] || filled[s] != o.filled[s]
            || adc[s] != o.adc[s] || temperature[s] != o.temperature[s]
            || accelX[s] != o.accelX[s] || accelY[s] != o.accelY[s]
            || accelZ[s] != o.accelZ[s] || quality[s] != o.quality[s] || extra[s] != o.extra[s]
            || absent[s] != o.absent[s])
            return false;
    }
    return true;
}

namespace {

QStringList *captured = nullptr;
QtMessageHandler previousHandler = nullptr;

// Debug messages go to the list while one is set; every other message type goes on to the handler
// installed before.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg && captured)
        *captured << text;
    else
        previousHandler(type, context, text);
}

} // namespace

QStringList runFill(FillFunction fill, FrameStreams &st, qint64 windowStart, qint64 windowEnd,
                    const QString &nullSeries)
{
    QVector<qint64> *times[8];
    QVector<quint8> *shorts[8], *filled[8], *quality[8], *extra[8];
    QVector<qint16> *adc[8], *temperature[8], *accelX[8], *accelY[8], *accelZ[8];
    for (int s = 0; s < 8; ++s) {
        times[s] = st.absent[s] ? nullptr : &st.times[s];
        shorts[s] = &st.shorts[s];
        filled[s] = &st.filled[s];
        adc[s] = &st.adc[s];
        temperature[s] = &st.temperature[s];
        accelX[s] = &st.accelX[s];
        accelY[s] = &st.accelY[s];
        accelZ[s] = &st.accelZ[s];
        quality[s] = &st.quality[s];
        extra[s] = &st.extra[s];
    }
    // A series named by nullSeries gets a null pointer in all eight streams; an unknown or empty
    // name nulls nothing.
    const auto drop = [&nullSeries](const char *name, auto *pointers[8]) {
        if (nullSeries == QLatin1String(name))
            std::fill_n(pointers, 8, nullptr);
    };
    drop("shortFrames", shorts);
    drop("filledFlags", filled);
    drop("adc", adc);
    drop("temperature", temperature);
    drop("accelX", accelX);
    drop("accelY", accelY);
    drop("accelZ", accelZ);
    drop("quality", quality);
    drop("extraBytes", extra);
    QStringList messages;
    captured = &messages;
    previousHandler = qInstallMessageHandler(capture);
    fill(&windowStart, &windowEnd, times, shorts, filled, adc, temperature, accelX, accelY,
         accelZ, quality, extra);
    qInstallMessageHandler(previousHandler);
    captured = nullptr;
    return messages;
}

GeneratedCase generateCase(quint32 seed, const StreamShape &shape)
{
    QRandomGenerator rng(seed);
    GeneratedCase c;
    const qint64 wrap = qint64(1) << 47;
    // Most cases start low; some cross 2^47, where the window tests wrap around.
    qint64 base = rng.bounded(8) == 0 ? wrap - qint64(rng.bounded(shape.frames)) * 512
                                      : qint64(rng.bounded(1 << 20)) * 16;
    qint64 lowest = -1, highest = 0;
    for (int s = 0; s < 8; ++s) {
        const int kind = int(rng.bounded(12));
        if (kind == 0) {
            c.streams.absent[s] = true;
            c.streams.addFrame(s, base);
            continue;
        }
        // Kind 1 gives a one-frame stream; otherwise, with the default 400 frames, the count is
        // 400 minus 0..200, so 200 to 400.
        const int frames = kind == 1 ? 1 : shape.frames - int(rng.bounded(shape.frames / 2 + 1));
        // About shape.gaps rolls per stream fall under this chance; the next 2 and 4 percent give
        // equal times and steps of 767 to 769 ticks, around the 768 at which a step starts to
        // count as one missing frame.
        const double gapChance = double(shape.gaps) / frames;
        qint64 t = base + qint64(rng.bounded(4096));
        for (int i = 0; i < frames; ++i) {
            if (i > 0) {
                const double roll = rng.generateDouble();
                // A gap skips 1 to maxMissing + 1 frame periods, moved by -256..255 ticks.
                if (roll < gapChance)
                    t += 512 * (1 + qint64(rng.bounded(shape.maxMissing + 1)))
                         + qint64(rng.bounded(512)) - 256;
                else if (roll < gapChance + 0.02)
                    t += 0;   // equal times
                else if (roll < gapChance + 0.06)
                    t += 767 + qint64(rng.bounded(3));   // 767, 768, 769
                else
                    t += 512 + qint64(rng.bounded(9)) - 4;
            }
            c.streams.addFrame(s, t, rng.bounded(10) == 0);
            // Absent streams stay out of lowest and highest, so windows are drawn around measured
            // frames only.
            lowest = lowest < 0 ? t : std::min(lowest, t);
            highest = std::max(highest, t);
        }
    }
    // Windows: whole, cut at either end or both, empty, or in wrapped (modulo 2^47) terms.
    const qint64 span = highest - lowest + 1;
    const auto inside = [&] { return lowest + qint64(rng.bounded(quint64(span))); };
    // Case 0 holds everything, 1 and 2 cut the start or end at a time drawn from [lowest,
    // highest], 3 is up to 20000 ticks from such a time, 4 lies wholly after the last frame, and
    // the last reduces the start modulo 2^47.
    switch (rng.bounded(6)) {
    case 0: c.windowStart = lowest - 10; c.windowEnd = highest + 10; break;
    case 1: c.windowStart = inside(); c.windowEnd = highest + 10; break;
    case 2: c.windowStart = lowest; c.windowEnd = inside(); break;
    case 3: c.windowStart = inside(); c.windowEnd = c.windowStart + qint64(rng.bounded(20000)); break;
    case 4: c.windowStart = highest + 1000; c.windowEnd = highest + 5000; break;
    default:
        c.windowStart = inside() & (wrap - 1);
        c.windowEnd = c.windowStart + qint64(rng.bounded(1 << 20));
        break;
    }
    return c;
}

// Streams with null times or fewer than two frames are left alone. Walking pairs (b-1, b) down
// from the last frame, with a the index of frame b's first adc sample: frames past the window end
// are dropped one by one; at the first pair whose earlier frame lies before the window start,
// everything before frame b is cut and the stream is done; otherwise the gap gets its missing
// frames.
void referenceFillMissingFrames(const qint64 *windowStart, const qint64 *windowEnd,
                                QVector<qint64> *const frameTimes[8],
                                QVector<quint8> *const shortFrames[8],
                                QVector<quint8> *const filledFlags[8], QVector<qint16> *const adc[8],
                                QVector<qint16> *const temperature[8],
                                QVector<qint16> *const accelX[8], QVector<qint16> *const accelY[8],
                                QVector<qint16> *const accelZ[8], QVector<quint8> *const quality[8],
                                QVector<quint8> *const extraBytes[8])
{
    const qint64 mask = (qint64(1) << 47) - 1;
    for (int s = 0; s < 8; ++s) {
        if (!frameTimes[s] || frameTimes[s]->size() < 2)
            continue;
        QVector<qint64> &times = *frameTimes[s];
        QVector<quint8> &shorts = *shortFrames[s], &filled = *filledFlags[s];
        QVector<quint8> &qual = *quality[s], &extra = *extraBytes[s];
        QVector<qint16> &samples = *adc[s], &temp = *temperature[s], &x = *accelX[s],
                        &y = *accelY[s], &z = *accelZ[s];
        const auto count = [&](qsizetype frame) { return shorts[frame] ? 62 : 64; };

        qsizetype b = times.size() - 1;
        qsizetype a = samples.size() - count(b);
        while (b >= 1) {
            const qint64 t = times[b] & mask;
            // Times are compared in their low 47 bits against the window as given, with 4 ticks of
            // slack at the end and 3 at the start.
            if (t > *windowEnd + 4) {
                // Frame b is the last one left here (times rise), so this is "from a to
                // the end" as long as the times do not wrap at 2^47 inside the stream.
                samples.remove(a, count(b));
                times.remove(b);
                shorts.remove(b);
                filled.remove(b);
                temp.remove(b);
                x.remove(b);
                y.remove(b);
                qual.remove(b);
                extra.remove(b);
                z.remove(4 * b, 4);
            } else {
                const qint64 p = times[b - 1] & mask;
                if (p < *windowStart - 3) {
                    times.remove(0, b);
                    shorts.remove(0, b);
                    filled.remove(0, b);
                    temp.remove(0, b);
                    x.remove(0, b);
                    y.remove(0, b);
                    qual.remove(0, b);
                    extra.remove(0, b);
                    z.remove(0, 4 * b);
                    samples.remove(0, a);
                    break;
                }
                const qint64 gap = times[b] - times[b - 1];
                // Missing frames are the gap in 512-tick periods, rounded half up, minus one: 767
                // gives 0, 768 gives 1, 1536 gives 2.
                qint64 n = qint64(double(gap) / 512.0 + 0.5) - 1;
                if (n >= 1) {
                    qDebug() << "Missing Frames" << n;
                    if (n > 345600)
                        n = 345600;
                    const qint64 earlier = times[b - 1];
                    const qint16 tv = temp[b - 1], xv = x[b - 1], yv = y[b - 1];
                    // New frames copy temperature and acceleration from frame b-1; for accelZ that
                    // is its last of four values, at 4b-1.
                    const qint16 zv = z[4 * b - 1];
                    times.insert(b, n, 0);
                    for (qint64 k = 1; k <= n; ++k)
                        times[b - 1 + k] = earlier + 512 * k;
                    shorts.insert(b, n, 0);
                    filled.insert(b, n, 1);
                    temp.insert(b, n, tv);
                    x.insert(b, n, xv);
                    y.insert(b, n, yv);
                    qual.insert(b, n, 4);
                    extra.insert(b, n, 0);
                    z.insert(4 * b, 4 * n, zv);
                    // Inserted frames are full (shorts 0), so each adds 64 zero samples, placed at
                    // a, just ahead of frame b's samples.
                    samples.insert(a, 64 * n, 0);
                }
            }
            // Step to the earlier pair; inserted frames lie after b-1 and are not visited again.
            a -= count(b - 1);
            --b;
        }
    }
}
