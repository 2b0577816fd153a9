// fillMissingFrames: the window cuts, the filled gaps and their frames, input it leaves alone,
// and the same results as the in-place walk on many generated streams.
#include <QTest>

#include "framestreams.h"
#include "recording/fillframes.h"

using Times = QVector<qint64>;

namespace {

// Tests fillMissingFrames by running it through runFill on FrameStreams and checking both the
// streams it leaves and the "Missing Frames" messages it returns. Most cases build stream 0 with
// oneStream, keep a copy, fill, and compare each per-frame series against hand-worked values or
// against referenceFillMissingFrames, the in-place walk, run on the copy. The examples fix the
// rules shown here: frames 512 apart, a gap of 768 or more filled on the earlier frame's grid, and
// a window kept from start - 3 to end + 4 and compared modulo 2^47. far is a window end past every
// test time.
constexpr qint64 far = qint64(1) << 46;
// Times offset by wrap (2^47) are compared with the window as if the offset were not there, while
// gaps between them are measured in full.
constexpr qint64 wrap = qint64(1) << 47;

// Stream 0 with frames at `times` (the frames listed in `shortAt` are short); the others empty.
FrameStreams oneStream(const Times &times, const QVector<int> &shortAt = {})
{
    // Only stream 0 receives frames, in the order given; shortAt holds indices into times, not
    // time values.
    FrameStreams st;
    for (int i = 0; i < times.size(); ++i)
        st.addFrame(0, times[i], shortAt.contains(i));
    return st;
}

// The message expected for one filled gap, where n is the number of missing frames it reports,
// e.g. a gap of 2560 (five periods) gives missing(4).
QString missing(qint64 n)
{
    return QStringLiteral("Missing Frames %1").arg(n);
}

} // namespace

// The slots run as data/test pairs through QTest, and each row of a _data slot is one run of the
// slot of the same name.
class TestFillFrames : public QObject
{
    Q_OBJECT

private slots:
    void examples_data()
    {
        QTest::addColumn<Times>("times");
        QTest::addColumn<qint64>("windowStart");
        QTest::addColumn<qint64>("windowEnd");
        QTest::addColumn<Times>("expected");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("512 apart inside the window")
            << Times{0, 512, 1024, 1536} << qint64(0) << far << Times{0, 512, 1024, 1536}
            << QStringList();
        QTest::newRow("gap of 767: nothing") << Times{0, 767} << qint64(0) << far << Times{0, 767}
                                             << QStringList();
        // 768 is one and a half periods, and the smallest gap here that gets a frame; the frame
        // goes at 0 + 512.
        QTest::newRow("gap of 768: one frame") << Times{0, 768} << qint64(0) << far
                                               << Times{0, 512, 768} << QStringList{missing(1)};
        // Each gap follows the grid of the frame before it: 512 to 1280 gets 1024, and 1280 to
        // 2048 gets 1792, not 1536.
        QTest::newRow("two gaps on the earlier frames' grid")
            << Times{0, 512, 1280, 2048} << qint64(0) << far
            << Times{0, 512, 1024, 1280, 1792, 2048} << QStringList{missing(1), missing(1)};
        QTest::newRow("gap of five periods") << Times{100, 2660} << qint64(0) << far
                                             << Times{100, 612, 1124, 1636, 2148, 2660}
                                             << QStringList{missing(4)};
        // A zero gap between duplicate times inserts nothing and drops neither frame.
        QTest::newRow("equal times") << Times{0, 512, 512, 1024} << qint64(0) << far
                                     << Times{0, 512, 512, 1024} << QStringList();
        const Times quad{1000, 1512, 2024, 2536};
        // A frame stays when its time is at least start - 3: at start 1515, 1512 >= 1512 stays; at
        // 1516, 1512 < 1513 goes.
        QTest::newRow("start 1515 keeps 1512 (start - 3)")
            << quad << qint64(1515) << far << Times{1512, 2024, 2536} << QStringList();
        QTest::newRow("start 1516 drops 1512 (start - 4)")
            << quad << qint64(1516) << far << Times{2024, 2536} << QStringList();
        // A frame stays when its time is at most end + 4: at end 2020, 2024 <= 2024 stays; at 2019
        // it goes.
        QTest::newRow("end 2020 keeps 2024 (end + 4)")
            << quad << qint64(0) << qint64(2020) << Times{1000, 1512, 2024} << QStringList();
        QTest::newRow("end 2019 drops 2024 (end + 5)")
            << quad << qint64(0) << qint64(2019) << Times{1000, 1512} << QStringList();
        // When a cut would remove every frame, one still remains: the last for the start cut,
        // frame 0 for the end cut.
        QTest::newRow("start after every frame leaves the last")
            << quad << qint64(5000) << far << Times{2536} << QStringList();
        QTest::newRow("end before every frame leaves frame 0")
            << quad << qint64(0) << qint64(10) << Times{1000} << QStringList();
        // Frame 0 is cut before gaps are looked at, so no gap remains between it and 5120 to be
        // filled.
        QTest::newRow("a gap across the start cut is not filled")
            << Times{0, 5120, 5632} << qint64(5000) << far << Times{5120, 5632} << QStringList();
        QTest::newRow("a gap across the end cut is not filled")
            << Times{0, 512, 5632} << qint64(0) << qint64(1000) << Times{0, 512} << QStringList();
        // wrap + 1000 counts as 1000 < 1512 and is cut; the gap from wrap + 1512 to wrap + 2536 is
        // filled with wrap + 2024.
        QTest::newRow("window tests modulo 2^47, gaps in full")
            << Times{wrap + 1000, wrap + 1512, wrap + 2536} << qint64(1515) << qint64(3000)
            << Times{wrap + 1512, wrap + 2024, wrap + 2536} << QStringList{missing(1)};
        // Modulo 2^47 the frame before 2^47 lies past the end while the one at 2^47 does not:
        // only its own samples go.
        QTest::newRow("end test modulo 2^47 drops a frame before a kept one")
            << Times{wrap - 1024, wrap - 512, wrap, wrap + 512} << qint64(0) << qint64(100)
            << Times{wrap - 1024, wrap} << QStringList();
        // These windows take no frame out; the qint64 limits are also why the reference comparison
        // in examples is skipped for the last row.
        QTest::newRow("negative window start") << Times{0, 1024} << qint64(-far) << qint64(2000)
                                               << Times{0, 512, 1024} << QStringList{missing(1)};
        QTest::newRow("window at the ends of qint64")
            << Times{0, 1024} << std::numeric_limits<qint64>::min()
            << std::numeric_limits<qint64>::max() << Times{0, 512, 1024} << QStringList{missing(1)};
    }

    void examples()
    {
        QFETCH(Times, times);
        QFETCH(qint64, windowStart);
        QFETCH(qint64, windowEnd);
        QFETCH(Times, expected);
        QFETCH(QStringList, messages);

        FrameStreams st = oneStream(times);
        // The copy is taken before the fill, so that the reference walk starts from the same
        // streams.
        FrameStreams reference = st;
        QCOMPARE(runFill(fillMissingFrames, st, windowStart, windowEnd), messages);
        QCOMPARE(st.times[0], expected);
        // Each frame carries 64 adc samples and 4 accelZ values, so the sizes follow from the
        // number of frames kept.
        QCOMPARE(st.adc[0].size(), 64 * expected.size());
        QCOMPARE(st.accelZ[0].size(), 4 * expected.size());
        // The walk forms windowEnd + 4 and windowStart - 3, which overflow at the very ends.
        if (windowEnd <= std::numeric_limits<qint64>::max() - 4
            && windowStart >= std::numeric_limits<qint64>::min() + 3) {
            // The reference runs only when both bounds can be offset without overflow; then every
            // series must match, not just the times.
            runFill(referenceFillMissingFrames, reference, windowStart, windowEnd);
            QVERIFY(st == reference);
        }
    }

    // The frames of a gap: on the earlier frame's grid, its values, placeholders elsewhere; the
    // frames around the gap keep theirs, a short frame before it its 62 samples.
    void insertedFrames_data()
    {
        QTest::addColumn<bool>("shortBefore");
        QTest::newRow("full frame before the gap") << false;
        QTest::newRow("short frame before the gap") << true;
    }

    void insertedFrames()
    {
        QFETCH(bool, shortBefore);
        // The gap from 512 to 3072 is five periods, so four frames are inserted at 1024 to 2560
        // and the old frame 2 moves to index 6.
        const FrameStreams before = oneStream(Times{0, 512, 3072}, shortBefore ? QVector<int>{1}
                                                                               : QVector<int>{});
        FrameStreams st = before;
        QCOMPARE(runFill(fillMissingFrames, st, 0, far), QStringList{missing(4)});

        QCOMPARE(st.times[0], (Times{0, 512, 1024, 1536, 2048, 2560, 3072}));
        // Number of adc samples in frame 1, which is short (62) in the second row.
        const int before1 = shortBefore ? 62 : 64;
        QCOMPARE(st.adc[0].mid(0, 64 + before1), before.adc[0].mid(0, 64 + before1));
        // The four inserted frames hold 256 zero adc placeholders.
        QCOMPARE(st.adc[0].mid(64 + before1, 4 * 64), QVector<qint16>(4 * 64, 0));
        QCOMPARE(st.adc[0].mid(64 + before1 + 4 * 64), before.adc[0].mid(64 + before1));
        // The 16 inserted accelZ values all repeat frame 1's last one, at index 7 (two frames of
        // 4, minus one).
        QCOMPARE(st.accelZ[0].mid(8, 16), QVector<qint16>(16, before.accelZ[0][7]));
        QCOMPARE(st.accelZ[0].mid(24), before.accelZ[0].mid(8));
        // Indices 2 to 5 are the inserted frames: frame 1's temperature and accelX/Y, quality 4,
        // filled flag 1, and zero short and extra flags.
        for (int i = 2; i <= 5; ++i) {
            QCOMPARE(st.temperature[0][i], before.temperature[0][1]);
            QCOMPARE(st.accelX[0][i], before.accelX[0][1]);
            QCOMPARE(st.accelY[0][i], before.accelY[0][1]);
            QCOMPARE(st.quality[0][i], quint8(4));
            QCOMPARE(st.filled[0][i], quint8(1));
            QCOMPARE(st.shorts[0][i], quint8(0));
            QCOMPARE(st.extra[0][i], quint8(0));
        }
        for (int i : {0, 1, 6}) {
            // Index 6 holds the old frame 2, so it is compared with source index 2.
            const int from = i == 6 ? 2 : i;
            QCOMPARE(st.temperature[0][i], before.temperature[0][from]);
            QCOMPARE(st.quality[0][i], before.quality[0][from]);
            QCOMPARE(st.filled[0][i], before.filled[0][from]);
            QCOMPARE(st.shorts[0][i], before.shorts[0][from]);
            QCOMPARE(st.extra[0][i], before.extra[0][from]);
        }
    }

    void gapLimitedTo12Hours()
    {
        // The gap is 400000 periods, so the message counts 399999 missing frames.
        FrameStreams st = oneStream(Times{0, 512 * 400000});
        FrameStreams reference = st;
        QCOMPARE(runFill(fillMissingFrames, st, 0, far), QStringList{missing(399999)});
        // Only 345600 frames are inserted, at indices 1 to 345600, and the old end frame follows:
        // 2 + 345600 entries.
        QCOMPARE(st.times[0].size(), 345602);
        QCOMPARE(st.times[0][345600], 512 * 345600);
        QCOMPARE(st.times[0].last(), 512 * 400000);
        QCOMPARE(st.adc[0].size(), 64 * 345602);
        runFill(referenceFillMissingFrames, reference, 0, far);
        QVERIFY(st == reference);
    }

    // Copies that share a vector's data keep their contents.
    void sharedVectorsDetached()
    {
        FrameStreams st = oneStream(Times{0, 1024, 9000});
        // The copy shares the vectors' data with st until one of them is written to.
        const FrameStreams copy = st;
        // Window end 2000 cuts 9000, and the gap from 0 to 1024 gets 512.
        runFill(fillMissingFrames, st, 0, 2000);
        QCOMPARE(st.times[0], (Times{0, 512, 1024}));
        QVERIFY(copy == oneStream(Times{0, 1024, 9000}));
    }

    // Streams that the function does not change: left exactly as they were, others still filled.
    void untouched_data()
    {
        QTest::addColumn<QString>("fault");
        // Each row damages stream 1 only, or, for the "null" rows, one series in every stream.
        for (const char *fault : {"null frameTimes", "one frame", "adc one short", "adc one over",
                                  "accelZ one short", "quality one short", "shortFrames one over",
                                  "decreasing time", "negative time", "gap of 2^40"})
            QTest::newRow(fault) << QString::fromLatin1(fault);
        for (const char *series : {"shortFrames", "filledFlags", "adc", "temperature", "accelX",
                                   "accelY", "accelZ", "quality", "extraBytes"})
            QTest::newRow(qPrintable(QStringLiteral("null %1").arg(series)))
                << QStringLiteral("null %1").arg(series);
    }

    void untouched()
    {
        QFETCH(QString, fault);
        // Stream 0 with window 0 to 3000 becomes 0, 512, 1024; stream 1 (0, 2048, 2560) would have
        // its gap filled, so if it is unchanged, the fault is what kept it so.
        FrameStreams st = oneStream(Times{0, 1024, 4096, 10000});
        for (qint64 t : {0, 2048, 2560})
            st.addFrame(1, t);
        QString nullSeries;
        if (fault == "null frameTimes")
            st.absent[1] = true;
        else if (fault == "one frame")
            st.times[1].resize(1);
        else if (fault == "adc one short")
            st.adc[1].removeLast();
        else if (fault == "adc one over")
            st.adc[1] << 5;
        else if (fault == "accelZ one short")
            st.accelZ[1].removeLast();
        else if (fault == "quality one short")
            st.quality[1].removeLast();
        else if (fault == "shortFrames one over")
            st.shorts[1] << 0;
        else if (fault == "decreasing time")
            st.times[1][2] = 2047;
        else if (fault == "negative time")
            st.times[1][0] = -512;
        else if (fault == "gap of 2^40")
            st.times[1][2] = 2048 + (qint64(1) << 40);
        else
            nullSeries = fault.mid(5);
        if (!nullSeries.isEmpty()) {
            // A null series in every stream: none is changed.
            const FrameStreams before = st;
            QCOMPARE(runFill(fillMissingFrames, st, 0, 3000, nullSeries), QStringList());
            QVERIFY(st == before);
            return;
        }
        const FrameStreams before = st;
        runFill(fillMissingFrames, st, 0, 3000);
        QCOMPARE(st.times[0], (Times{0, 512, 1024}));   // stream 0 still cut and filled
        // Stream 0's series are taken from the result, so the comparison checks only that stream 1
        // equals its state before the fill.
        FrameStreams expect = before;
        expect.times[0] = st.times[0];
        expect.shorts[0] = st.shorts[0];
        expect.filled[0] = st.filled[0];
        expect.adc[0] = st.adc[0];
        expect.temperature[0] = st.temperature[0];
        expect.accelX[0] = st.accelX[0];
        expect.accelY[0] = st.accelY[0];
        expect.accelZ[0] = st.accelZ[0];
        expect.quality[0] = st.quality[0];
        expect.extra[0] = st.extra[0];
        QVERIFY(st == expect);
    }

    // Generated streams (gaps of every size, short frames, equal times, windows cutting either
    // end, times across 2^47): the same vectors and messages as the in-place walk.
    void sameAsInPlaceWalk()
    {
        // Each seed's case runs both functions on equal copies, and the first seed whose streams
        // or messages differ fails the test.
        for (quint32 seed = 1; seed <= 1500; ++seed) {
            GeneratedCase c = generateCase(seed);
            FrameStreams reference = c.streams;
            const QStringList got = runFill(fillMissingFrames, c.streams, c.windowStart, c.windowEnd);
            const QStringList want =
                runFill(referenceFillMissingFrames, reference, c.windowStart, c.windowEnd);
            if (!(c.streams == reference) || got != want)
                QFAIL(qPrintable(QStringLiteral("seed %1 differs").arg(seed)));
        }
    }
};

// Builds a QCoreApplication, so these tests need no GUI, unlike the erase tests with their message
// box.
QTEST_GUILESS_MAIN(TestFillFrames)
#include "tst_fillframes.moc"
