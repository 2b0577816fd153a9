// Not a test: fillMissingFrames on eight streams of an hour each with 1,000 gaps per stream,
// next to the in-place walk, and how both grow when the frames double.
//
// Two conditions. "fresh": the vectors have no spare room, so both versions must first move
// the series into a larger block, whose pages the kernel hands out on first touch (costly in
// a virtual machine; run with GLIBC_TUNABLES=glibc.malloc.hugetlb=1 to see it with huge pages).
// "room": the caller's vectors already have room for the inserted frames (a reused buffer),
// which leaves each version's own work.
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "recording/fillframes.h"
#include "tests/recording/framestreams.h"

namespace {

FrameStreams hours(double hours, int gapsPerStream, quint32 seed)
{
    QRandomGenerator rng(seed);
    const int frames = int(hours * 3600 * 8);
    FrameStreams st;
    for (int s = 0; s < 8; ++s) {
        std::vector<char> gapAt(size_t(frames), 0);
        for (int g = 0; g < gapsPerStream;) {
            const int at = 1 + int(rng.bounded(frames - 1));
            if (!gapAt[size_t(at)]) {
                gapAt[size_t(at)] = 1;
                ++g;
            }
        }
        qint64 t = 5000000 + 777 * s;
        for (int i = 0; i < frames; ++i) {
            if (i > 0)
                t += gapAt[size_t(i)] ? 512 * (2 + qint64(rng.bounded(4))) : 512;
            st.addFrame(s, t, rng.bounded(50) == 0);
        }
    }
    return st;
}

// A copy of the vector with its own data (neither function pays for detaching during the
// timing); with `room`, a quarter more capacity, already touched.
template <typename T>
void own(QVector<T> &v, bool room)
{
    v.detach();
    if (room) {
        const qsizetype size = v.size();
        v.resize(size + size / 4);
        v.resize(size);
    }
}

FrameStreams deepCopy(const FrameStreams &st, bool room)
{
    FrameStreams copy = st;
    for (int s = 0; s < 8; ++s) {
        own(copy.times[s], room);
        own(copy.shorts[s], room);
        own(copy.filled[s], room);
        own(copy.adc[s], room);
        own(copy.temperature[s], room);
        own(copy.accelX[s], room);
        own(copy.accelY[s], room);
        own(copy.accelZ[s], room);
        own(copy.quality[s], room);
        own(copy.extra[s], room);
    }
    return copy;
}

double runMs(FillFunction fill, const FrameStreams &input, bool room, FrameStreams *result = nullptr)
{
    FrameStreams st = deepCopy(input, room);
    QElapsedTimer timer;
    timer.start();
    runFill(fill, st, 0, qint64(1) << 46);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (result)
        *result = st;
    return ms;
}

struct Row {
    const char *what;
    double hours;
    int gaps;
    double linear[2], walk[2];   // fresh, room
};

} // namespace

int main()
{
    std::vector<Row> rows = {{"1 h, 1,000 gaps per stream", 1, 1000, {}, {}},
                             {"2 h, 1,000 gaps (frames doubled)", 2, 1000, {}, {}},
                             {"2 h, 2,000 gaps (frames and gaps doubled)", 2, 2000, {}, {}}};
    for (Row &row : rows) {
        const FrameStreams input = hours(row.hours, row.gaps, 42);
        for (int room = 0; room < 2; ++room) {
            FrameStreams fast, walked;
            std::vector<double> times;
            for (int round = 0; round < 5; ++round)
                times.push_back(runMs(fillMissingFrames, input, room, &fast));
            std::sort(times.begin(), times.end());
            row.linear[room] = times[times.size() / 2];
            times.clear();
            for (int round = 0; round < 3; ++round)
                times.push_back(runMs(referenceFillMissingFrames, input, room, &walked));
            std::sort(times.begin(), times.end());
            row.walk[room] = times[times.size() / 2];
            if (!(fast == walked))
                std::printf("RESULTS DIFFER for %s\n", row.what);
        }
    }
    std::printf("8 streams, gaps of 1 to 4 missing frames, 2 %% short frames; median ms\n");
    for (int room = 0; room < 2; ++room) {
        std::printf("%s\n", room ? "room: the vectors have room for the inserted frames"
                                 : "fresh: the vectors must grow into new memory");
        std::printf("  %-44s %10s %10s %8s\n", "", "linear", "walk", "ratio");
        for (const Row &row : rows)
            std::printf("  %-44s %10.2f %10.2f %8.1f\n", row.what, row.linear[room],
                        row.walk[room], row.walk[room] / row.linear[room]);
        std::printf("  growth, frames doubled:          linear x%.2f, walk x%.2f\n",
                    rows[1].linear[room] / rows[0].linear[room], rows[1].walk[room] / rows[0].walk[room]);
        std::printf("  growth, frames and gaps doubled: linear x%.2f, walk x%.2f\n",
                    rows[2].linear[room] / rows[0].linear[room], rows[2].walk[room] / rows[0].walk[room]);
    }
    return 0;
}
