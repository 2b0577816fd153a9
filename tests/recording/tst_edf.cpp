// EDF+ export: files read back by EDFlib (header, every signal, annotations), and the bytes
// of the header fields, the records and their annotation signal; a short export shows no
// progress dialog.
#include <QApplication>
#include <QBuffer>
#include <QLocale>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>

#include <edflib.h>

#include "recording/edf.h"

namespace {

// EDF+ subfields: code, sex, birthdate, name / "Startdate", date, admin code, technician, equipment.
const QString patientText = QStringLiteral("MCH-0234567 F 02-MAY-1951 Haagse_Harry");
const QString recordingText =
    QStringLiteral("Startdate 02-MAR-2002 EMR-1234/2002 J.Doe ZAV_ZID_sensor_0x1A2B3C4D5E");
const QDateTime startTime(QDate(2002, 3, 2), QTime(14, 30, 5));
// Device time in ticks of 1/4096 s; the tag times below are counted from here.
constexpr qint64 firstFrame = 1000000;   // device time of the first frame

// One EDF record covers 8 s: 4096 ADC samples, 64 each of temperature, X, Y, quality and frame
// times, and 256 Z samples, so the series for n records are exactly n times as long.
struct Recording {
    QVector<qint16> adc, temperature, accelX, accelY, accelZ;
    QVector<quint8> quality;
    QVector<qint64> frameTimes;

    explicit Recording(int records)
    {
        for (int i = 0; i < 4096 * records; ++i)
            adc << qint16(quint16(quint32(i) * 40503u));   // spread over the whole range
        for (int i = 0; i < 64 * records; ++i) {
            // The modulus keeps every temperature within 0..4080, the digital range the
            // Temperature signal declares.
            temperature << qint16(i * 13 % 4081);
            accelX << qint16(i * 97 - 3000);
            accelY << qint16(3000 - i * 89);
            // Quality runs through 0..4, every value the writer maps.
            quality << quint8(i % 5);
            // 64 frames 512 ticks apart span 32768 ticks, the 8 s of one record.
            frameTimes << firstFrame + 512 * i;
        }
        for (int i = 0; i < 256 * records; ++i)
            accelZ << qint16(i * 31 - 32768);
    }

    // Records `from` to from + count - 1 written by one call; returns its result.
    int write(QDataStream &out, int from, int count, QVector<qint64> &tagTimes,
              QVector<QString> &tagTexts) const
    {
        // Each series is sliced at the record offset, e.g. ADC from 4096 * from; passing `from` as
        // the first record number and firstFrame as the start keeps record onsets and tag onsets
        // counted from the file's start whichever call writes them.
        return writeEdfRecords(out, adc.mid(4096 * from, 4096 * count),
                               temperature.mid(64 * from, 64 * count),
                               accelX.mid(64 * from, 64 * count), accelY.mid(64 * from, 64 * count),
                               accelZ.mid(256 * from, 256 * count), quality.mid(64 * from, 64 * count),
                               from, firstFrame, frameTimes.mid(64 * from, 64 * count), tagTimes,
                               tagTexts);
    }
};

qint64 ticksAfterStart(double seconds)
{
    // For example 2.5 s gives firstFrame + 10240.
    return firstFrame + qint64(seconds * 4096);
}

// Record bytes of a call on a little-endian buffer.
QByteArray recordBytes(const Recording &rec, int firstRecord, QVector<qint64> &tagTimes,
                       QVector<QString> &tagTexts, int *result = nullptr,
                       qint64 startTicks = firstFrame)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setByteOrder(QDataStream::LittleEndian);
    // All records of `rec` in one call; startTicks can be moved away from the first frame to shift
    // every tag onset.
    const int n = writeEdfRecords(out, rec.adc, rec.temperature, rec.accelX, rec.accelY,
                                  rec.accelZ, rec.quality, firstRecord, startTicks, rec.frameTimes,
                                  tagTimes, tagTexts);
    if (result)
        *result = n;
    return bytes;
}

QByteArray annotationOf(const QByteArray &records, int r)
{
    // The annotation signal is the tail of each record, so record r's annotation bytes end where
    // record r + 1 begins.
    return records.mid(edfRecordBytes * r + edfRecordBytes - edfAnnotationBytes, edfAnnotationBytes);
}

// The TALs of an annotation signal, without the zero padding.
QByteArray talsOf(const QByteArray &annotation)
{
    QByteArray tals = annotation;
    // Stops at a terminating 0x14 0x00 so the last TAL keeps its own closing zero and only the
    // padding after it goes.
    while (tals.endsWith('\0') && !tals.endsWith(QByteArray("\x14\0", 2)))
        tals.chop(1);
    return tals;
}

QByteArray tal(const char *onset, const QByteArray &text)
{
    // A complete TAL: onset, 0x14, text, 0x14, closing zero.
    return QByteArray(onset) + '\x14' + text + QByteArray("\x14\0", 2);
}

QByteArray header(const QString &patient, const QString &recording, const QDateTime &start,
                  int recordCount)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    // Built in memory so each fixed-width field can be compared by offset.
    writeEdfHeader(out, patient, recording, start, recordCount);
    return bytes;
}

struct Tag {
    qint64 onset100ns;
    QByteArray text;
};

// Counts the progress dialogs shown while it lives.
class DialogWatch : public QObject
{
public:
    DialogWatch() { qApp->installEventFilter(this); }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    // Installed on the application, it sees Show events of every widget; returning false lets each
    // event go on as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog *>(watched))
            ++shown;
        return false;
    }
};

} // namespace

// Needed for QVector<int> to be a test data column.
Q_DECLARE_METATYPE(QVector<int>)

class TestEdf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The second run of this test sets a German locale: prove that it took.
        if (qEnvironmentVariableIsSet("ZAV_EXPECT_DECIMAL_COMMA"))
            QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    }

    void edflibReadsBack_data()
    {
        QTest::addColumn<QVector<int>>("calls");   // records per writeEdfRecords call
        QTest::addColumn<QVector<double>>("tagSeconds");
        QTest::addColumn<QVector<double>>("expectedOnsets");

        // Tags land in one record or another by time: 79.75 s lies in record 9 (72..80 s), 80.5 s
        // in record 10, the first record of the second call, 150 s in record 18 and 199 s in
        // record 24, written by the last call.
        QTest::newRow("one record, no tags") << QVector<int>{1} << QVector<double>{}
                                             << QVector<double>{};
        QTest::newRow("one record, one tag") << QVector<int>{1} << QVector<double>{2.5}
                                             << QVector<double>{2.5};
        QTest::newRow("25 records in three calls")
            << QVector<int>{10, 10, 5} << QVector<double>{1, 79.75, 80.5, 150, 199}
            << QVector<double>{1, 79.75, 80.5, 150, 199};
        // Five tags within the first 8 s; EDFlib must read all five with their own onsets,
        // whichever record carries them.
        QTest::newRow("five tags in one record's span")
            << QVector<int>{3} << QVector<double>{0.5, 1, 2, 3, 4}
            << QVector<double>{0.5, 1, 2, 3, 4};
    }

    void edflibReadsBack()
    {
        QFETCH(QVector<int>, calls);
        QFETCH(QVector<double>, tagSeconds);
        QFETCH(QVector<double>, expectedOnsets);

        int records = 0;
        for (int n : calls)
            records += n;
        const Recording rec(records);
        QVector<qint64> tagTimes;
        QVector<QString> tagTexts;
        for (double s : tagSeconds) {
            tagTimes << ticksAfterStart(s);
            // Non-ASCII text checks that tags go through as UTF-8 and come back unchanged.
            tagTexts << QStringLiteral("Tag at %1 s: Ünïcödé").arg(s);
        }

        QTemporaryDir dir;
        const QString path = dir.filePath("rec.edf");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QDataStream out(&file);
            // EDF samples are little-endian, and the writer takes the stream's order as set.
            out.setByteOrder(QDataStream::LittleEndian);
            writeEdfHeader(out, patientText, recordingText, startTime, records);
            DialogWatch dialogs;
            int from = 0;
            for (int n : calls) {
                // Each call must report every record it was given; `from` moves on so the calls
                // continue the same series.
                QCOMPARE(rec.write(out, from, n, tagTimes, tagTexts), n);
                from += n;
            }
            // Every tag falls inside the written span and so is taken out of the vectors.
            QVERIFY(tagTimes.isEmpty() && tagTexts.isEmpty());
            // Each call is over well within the dialog's three seconds: none shows.
            QCOMPARE(dialogs.shown, 0);
        }
        // Header plus whole records only: no padding or trailer.
        QCOMPARE(QFileInfo(path).size(), qint64(edfHeaderBytes) + qint64(edfRecordBytes) * records);

        edf_hdr_struct hdr;
        QCOMPARE(edfopen_file_readonly(path.toLocal8Bit().constData(), &hdr,
                                       EDFLIB_READ_ALL_ANNOTATIONS), 0);
        // Closes the handle on every exit, including the early returns of a failed QCOMPARE.
        const auto closer = qScopeGuard([&] { edfclose_file(hdr.handle); });
        QCOMPARE(hdr.filetype, EDFLIB_FILETYPE_EDFPLUS);
        QCOMPARE(hdr.edfsignals, 6);
        QCOMPARE(hdr.datarecords_in_file, qint64(records));
        QCOMPARE(hdr.datarecord_duration, 8 * EDFLIB_TIME_DIMENSION);
        QCOMPARE(hdr.startdate_year, 2002);
        QCOMPARE(hdr.startdate_month, 3);
        QCOMPARE(hdr.startdate_day, 2);
        QCOMPARE(hdr.starttime_hour, 14);
        QCOMPARE(hdr.starttime_minute, 30);
        QCOMPARE(hdr.starttime_second, 5);
        // EDFlib splits the subfields and turns underscores into spaces, so the name and equipment
        // read back with spaces.
        QCOMPARE(QByteArray(hdr.patientcode), "MCH-0234567");
        QCOMPARE(QByteArray(hdr.gender), "Female");
        QCOMPARE(QByteArray(hdr.patient_name), "Haagse Harry");
        QCOMPARE(QByteArray(hdr.admincode), "EMR-1234/2002");
        QCOMPARE(QByteArray(hdr.technician), "J.Doe");
        QCOMPARE(QByteArray(hdr.equipment), "ZAV ZID sensor 0x1A2B3C4D5E");

        struct Expected {
            const char *label, *dimension;
            double physMin, physMax;
            int digMin, digMax, perRecord;
            const QVector<qint16> *samples;
        };
        // Quality q is stored as (3 - q) * 4096: 0 becomes 12288, 4 becomes -4096, the ends of the
        // signal's digital range.
        QVector<qint16> qualityWords;
        for (quint8 q : rec.quality)
            qualityWords << qint16((3 - q) * 4096);
        // Only six signals: EDFlib does not count the annotation signal in edfsignals.
        const Expected expected[6] = {
            {"ADC", "uV", -800, 800, -32768, 32767, 4096, &rec.adc},
            {"Accel. X-axis", "g", -2, 2, -32768, 32767, 64, &rec.accelX},
            {"Accel. Y-axis", "g", -2, 2, -32768, 32767, 64, &rec.accelY},
            {"Accel. Z-axis", "g", -2, 2, -32768, 32767, 256, &rec.accelZ},
            {"Temperature", "degreeC", -47, 241, 0, 4080, 64, &rec.temperature},
            {"Sample Quality", "", -1, 3, -4096, 12288, 64, &qualityWords},
        };
        for (int s = 0; s < 6; ++s) {
            const Expected &e = expected[s];
            const edf_param_struct &p = hdr.signalparam[s];
            QCOMPARE(QByteArray(p.label).trimmed(), QByteArray(e.label));
            QCOMPARE(QByteArray(p.physdimension).trimmed(), QByteArray(e.dimension));
            QCOMPARE(p.phys_min, e.physMin);
            QCOMPARE(p.phys_max, e.physMax);
            QCOMPARE(p.dig_min, e.digMin);
            QCOMPARE(p.dig_max, e.digMax);
            QCOMPARE(p.smp_in_datarecord, e.perRecord);
            QCOMPARE(p.smp_in_file, qint64(e.perRecord) * records);

            QVector<int> digital(int(p.smp_in_file));
            // Reads the whole signal at once and compares each sample with what was written.
            QCOMPARE(edfread_digital_samples(hdr.handle, s, digital.size(), digital.data()),
                     digital.size());
            for (int i = 0; i < digital.size(); ++i) {
                if (digital[i] != (*e.samples)[i])
                    QFAIL(qPrintable(QStringLiteral("%1 sample %2: %3, written %4").arg(e.label)
                                         .arg(i).arg(digital[i]).arg((*e.samples)[i])));
            }
        }
        // Quality 0..4 reads as 3..-1.
        QVector<double> quality(64 * records);
        // The digital read left signal 5 at its end; without the rewind the physical read would
        // find no samples.
        edfrewind(hdr.handle, 5);
        // Physical -1..3 over digital -4096..12288 is 4096 digital steps per unit, so quality 0
        // (12288) reads as 3.0 and quality 4 (-4096) as -1.0.
        QCOMPARE(edfread_physical_samples(hdr.handle, 5, quality.size(), quality.data()),
                 quality.size());
        for (int i = 0; i < quality.size(); ++i)
            QCOMPARE(quality[i], 3.0 - rec.quality[i]);

        // Each tag is one annotation; the time-keeping TAL of each record is not counted.
        QCOMPARE(hdr.annotations_in_file, qint64(expectedOnsets.size()));
        for (int i = 0; i < expectedOnsets.size(); ++i) {
            edf_annotation_struct a;
            QCOMPARE(edf_get_annotation(hdr.handle, i, &a), 0);
            QCOMPARE(a.onset, qint64(expectedOnsets[i] * EDFLIB_TIME_DIMENSION));
            QCOMPARE(QString::fromUtf8(a.annotation), QStringLiteral("Tag at %1 s: Ünïcödé")
                                                          .arg(expectedOnsets[i]));
        }
    }

    // Five tags in the span of record 0: three there, two in record 1 with their own onsets;
    // tags after the last record stay in the vectors.
    void tagsPerRecord()
    {
        // Two records span 0..16 s: the five tags at 1..5 s fall in record 0's span, the one at
        // 100 s beyond both.
        const Recording rec(2);
        QVector<qint64> times;
        QVector<QString> texts;
        for (int i = 0; i < 5; ++i) {
            times << ticksAfterStart(i + 1);
            texts << QString::number(i);
        }
        times << ticksAfterStart(100);
        texts << "later";
        const QByteArray bytes = recordBytes(rec, 0, times, texts);
        // Record 0 keeps three tags after its time-keeping TAL, though they take 23 of its 128
        // bytes; tags 4 and 5 move on to record 1, whose own TAL is +8.
        QCOMPARE(talsOf(annotationOf(bytes, 0)),
                 QByteArray("+0\x14\x14\0", 5) + tal("+1", "0") + tal("+2", "1") + tal("+3", "2"));
        QCOMPARE(talsOf(annotationOf(bytes, 1)),
                 QByteArray("+8\x14\x14\0", 5) + tal("+4", "3") + tal("+5", "4"));
        // The tag past the written span is left for a later call, text and time together.
        QCOMPARE(times, QVector<qint64>{ticksAfterStart(100)});
        QCOMPARE(texts, QVector<QString>{"later"});
    }

    void onsets_data()
    {
        // Onsets are seconds with up to six significant digits, rounded, and never in exponent
        // notation: one tick, 1/4096 s, becomes +0.000244141 and 12345.75 s becomes +12345.8.
        QTest::addColumn<qint64>("ticks");   // after startTicks
        QTest::addColumn<QByteArray>("onset");
        QTest::newRow("4096 ticks") << qint64(4096) << QByteArray("+1");
        QTest::newRow("10.5 s") << qint64(43008) << QByteArray("+10.5");
        QTest::newRow("one tick") << qint64(1) << QByteArray("+0.000244141");
        QTest::newRow("12345.75 s: six digits") << qint64(12345.75 * 4096) << QByteArray("+12345.8");
        QTest::newRow("at startTicks") << qint64(0) << QByteArray("+0");
        QTest::newRow("2 s before the start") << qint64(-8192) << QByteArray("-2");
        QTest::newRow("one tick before the start") << qint64(-1) << QByteArray("-0.000244141");
        // 1234567 s rounds to six digits, 1234570, still written out in full.
        QTest::newRow("a million seconds and more: no exponent")
            << qint64(1234567) * 4096 << QByteArray("+1234570");
        QTest::newRow("exactly a million seconds") << qint64(1000000) * 4096 << QByteArray("+1000000");
    }

    void onsets()
    {
        QFETCH(qint64, ticks);
        QFETCH(QByteArray, onset);
        // The tag lies in record 0; the file's time zero is `ticks` before it.
        const Recording rec(1);
        QVector<qint64> times{firstFrame};
        QVector<QString> texts{"t"};
        // The file's time zero moves `ticks` before the tag, yet record 0's own TAL stays +0:
        // record onsets come from the record number, tag onsets from startTicks.
        const QByteArray bytes = recordBytes(rec, 0, times, texts, nullptr, firstFrame - ticks);
        QCOMPARE(talsOf(annotationOf(bytes, 0)), QByteArray("+0\x14\x14\0", 5) + tal(onset, "t"));
    }

    void recordOnsetsAndPadding()
    {
        const Recording rec(6);
        QVector<qint64> times;
        QVector<QString> texts;
        QByteArray bytes = recordBytes(rec, 0, times, texts);
        // A record without tags holds the 5-byte time-keeping TAL and 123 zeros, the full 128
        // bytes.
        QCOMPARE(annotationOf(bytes, 0), QByteArray("+0\x14\x14\0", 5) + QByteArray(123, '\0'));
        // First record number 10 makes the sixth record of this call record 15, with onset 15 * 8
        // = 120 s.
        bytes = recordBytes(rec, 10, times, texts);
        QCOMPARE(talsOf(annotationOf(bytes, 5)), QByteArray("+120\x14\x14\0", 7));
    }

    void tagAtTheRecordsEnd()
    {
        const Recording rec(2);
        // 32768 ticks is exactly 8 s, the end of record 0: the tag on it stays in record 0, the
        // one a tick later goes to record 1 as 8 + 1/4096 s, written with six digits as +8.00024.
        QVector<qint64> times{firstFrame + 32768, firstFrame + 32769};
        QVector<QString> texts{"on the bound", "past it"};
        const QByteArray bytes = recordBytes(rec, 0, times, texts);
        QCOMPARE(talsOf(annotationOf(bytes, 0)),
                 QByteArray("+0\x14\x14\0", 5) + tal("+8", "on the bound"));
        QCOMPARE(talsOf(annotationOf(bytes, 1)),
                 QByteArray("+8\x14\x14\0", 5) + tal("+8.00024", "past it"));
    }

    void emptyTagText()
    {
        const Recording rec(1);
        QVector<qint64> times{firstFrame + 4096};
        QVector<QString> texts{QString()};
        const QByteArray bytes = recordBytes(rec, 0, times, texts);
        // An empty text still gives a full TAL, onset and two 0x14 with nothing between.
        QCOMPARE(talsOf(annotationOf(bytes, 0)), QByteArray("+0\x14\x14\0+1\x14\x14\0", 10));
    }

    // No TAL is ever cut: a tag that does not fit whole waits for the next record, a text too
    // long for any record is shortened at a character boundary.
    void longTagTexts()
    {
        const Recording rec(3);
        // One such TAL takes 2 + 1 + 60 + 2 = 65 bytes; with the 5-byte time-keeping TAL a second
        // one would need 135 of 128, so it waits for record 1.
        const QString fits = QString(60, QLatin1Char('a'));
        // 400 bytes of UTF-8, more than any record's annotation signal can hold.
        const QString tooLong = QString(200, QChar(0x00E9));   // é, two bytes each
        QVector<qint64> times{firstFrame + 4096, firstFrame + 8192, firstFrame + 12288};
        QVector<QString> texts{fits, fits, tooLong};
        const QByteArray bytes = recordBytes(rec, 0, times, texts);
        QCOMPARE(talsOf(annotationOf(bytes, 0)),
                 QByteArray("+0\x14\x14\0", 5) + tal("+1", fits.toUtf8()));
        QCOMPARE(talsOf(annotationOf(bytes, 1)),
                 QByteArray("+8\x14\x14\0", 5) + tal("+2", fits.toUtf8()));
        const QByteArray third = annotationOf(bytes, 2);
        // Record 2's time-keeping TAL at +16, then the onset of the shortened tag.
        const QByteArray head = QByteArray("+16\x14\x14\0+3\x14", 9);
        QVERIFY(third.startsWith(head));
        // 128 - 9 - 2 = 117 bytes of room: 58 whole characters, never half of one.
        QCOMPARE(third.mid(head.size()), QString(58, QChar(0x00E9)).toUtf8() + QByteArray("\x14\0\0", 3));
        QVERIFY(times.isEmpty() && texts.isEmpty());
    }

    // Every record of a file with crowded long tags stays readable for EDFlib.
    void crowdedTagsReadable()
    {
        const int records = 4;
        const Recording rec(records);
        QVector<qint64> times;
        QVector<QString> texts;
        for (int i = 0; i < 7; ++i) {
            times << ticksAfterStart(0.25 * i);
            // Each text is a label plus 30 to 150 three-byte characters, so one TAL, if not the
            // whole record, fills a record.
            texts << QStringLiteral("Tag %1 ").arg(i) + QString(30 + 20 * i, QChar(0x263A));
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("crowded.edf");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QDataStream out(&file);
            out.setByteOrder(QDataStream::LittleEndian);
            writeEdfHeader(out, patientText, recordingText, startTime, records);
            QCOMPARE(rec.write(out, 0, records, times, texts), records);
        }
        // Four records place four of the seven tags; the rest stay in the vectors.
        QCOMPARE(times.size(), 3);   // one tag per record fits, whole or shortened
        edf_hdr_struct hdr;
        QCOMPARE(edfopen_file_readonly(path.toLocal8Bit().constData(), &hdr,
                                       EDFLIB_READ_ALL_ANNOTATIONS), 0);
        QCOMPARE(hdr.annotations_in_file, qint64(4));
        for (int i = 0; i < 4; ++i) {
            edf_annotation_struct a;
            QCOMPARE(edf_get_annotation(hdr.handle, i, &a), 0);
            // Tags placed in later records keep their own onsets, 0.25 s apart, not their
            // record's.
            QCOMPARE(a.onset, qint64(0.25 * i * EDFLIB_TIME_DIMENSION));
            QVERIFY(QString::fromUtf8(a.annotation).startsWith(QStringLiteral("Tag %1 ").arg(i)));
        }
        edfclose_file(hdr.handle);
    }

    void sampleWords()
    {
        Recording rec(1);
        // Sets the four quality values 0, 3, 4 and 1 to see each mapping in the bytes.
        rec.quality[0] = 0;
        rec.quality[1] = 3;
        rec.quality[2] = 4;
        rec.quality[3] = 1;
        QVector<qint64> times;
        QVector<QString> texts;
        const QByteArray bytes = recordBytes(rec, 0, times, texts);
        QCOMPARE(bytes.size(), edfRecordBytes);
        const auto word = [&](int index) {
            // Rebuilds a little-endian 16-bit sample from the record bytes.
            return qint16(quint8(bytes[2 * index]) | quint8(bytes[2 * index + 1]) << 8);
        };
        // Record order: ADC 4096, X 64, Y 64, Z 256, temperature 64, then quality, so quality
        // starts at word 4544.
        const int qualityAt = 4096 + 64 + 64 + 256 + 64;
        // 0 maps to 12288, 3 to 0, 4 to -4096 and 1 to 8192: (3 - q) * 4096.
        QCOMPARE(word(qualityAt), qint16(12288));
        QCOMPARE(word(qualityAt + 1), qint16(0));
        QCOMPARE(word(qualityAt + 2), qint16(-4096));
        QCOMPARE(word(qualityAt + 3), qint16(8192));
        QCOMPARE(word(0), rec.adc[0]);
        QCOMPARE(word(4095), rec.adc[4095]);
        QCOMPARE(word(4096), rec.accelX[0]);
        QCOMPARE(word(4096 + 64), rec.accelY[0]);
        QCOMPARE(word(4096 + 128), rec.accelZ[0]);
        QCOMPARE(word(4096 + 128 + 255), rec.accelZ[255]);
        QCOMPARE(word(4096 + 128 + 256 + 63), rec.temperature[63]);
    }

    // The samples follow the stream's byte order; the function does not set it.
    void streamByteOrder()
    {
        const Recording rec(1);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        out.setByteOrder(QDataStream::BigEndian);
        QVector<qint64> times;
        QVector<QString> texts;
        QCOMPARE(writeEdfRecords(out, rec.adc, rec.temperature, rec.accelX, rec.accelY, rec.accelZ,
                                 rec.quality, 0, firstFrame, rec.frameTimes, times, texts), 1);
        // Sample 1 of the ADC sits in bytes 2 and 3 with its high byte first, as the big-endian
        // stream wrote it.
        QCOMPARE(qint16(quint8(bytes[2]) << 8 | quint8(bytes[3])), rec.adc[1]);
        QCOMPARE(out.byteOrder(), QDataStream::BigEndian);
    }

    void shortVectors_data()
    {
        QTest::addColumn<QString>("series");
        // Only records for which every series is complete are written: one sample short of 3
        // records leaves 2, 63 temperature samples leave none.
        QTest::addColumn<int>("records");   // what the call writes of 3
        QTest::newRow("temperature 63 samples") << "temperature 63" << 0;
        QTest::newRow("adc one short") << "adc" << 2;
        QTest::newRow("accelX one short") << "accelX" << 2;
        QTest::newRow("accelY one short") << "accelY" << 2;
        QTest::newRow("accelZ one short") << "accelZ" << 2;
        QTest::newRow("quality one short") << "quality" << 2;
        QTest::newRow("temperature one short") << "temperature" << 2;
        QTest::newRow("frameTimes empty, no tags") << "frameTimes" << 3;
    }

    void shortVectors()
    {
        QFETCH(QString, series);
        QFETCH(int, records);
        Recording rec(3);
        if (series == "temperature 63")
            rec.temperature.resize(63);
        else if (series == "adc")
            rec.adc.removeLast();
        else if (series == "accelX")
            rec.accelX.removeLast();
        else if (series == "accelY")
            rec.accelY.removeLast();
        else if (series == "accelZ")
            rec.accelZ.removeLast();
        else if (series == "quality")
            rec.quality.removeLast();
        else if (series == "temperature")
            rec.temperature.removeLast();
        else
            rec.frameTimes.clear();
        QVector<qint64> times{firstFrame + 4096};
        QVector<QString> texts{"kept without a frame time"};
        int result = -2;
        const QByteArray bytes = recordBytes(rec, 0, times, texts, &result);
        QCOMPARE(result, records);
        QCOMPARE(bytes.size(), edfRecordBytes * records);
        // Without frame times no tag can be placed; it stays for the caller.
        QCOMPARE(times.size(), series == "frameTimes" || records == 0 ? 1 : 0);
    }

    // A stream that cannot take the bytes (a full disk) gives -1, not a count.
    void writeFailure()
    {
        QFile full("/dev/full");
        // Unbuffered sends each write to the device at once, so the failure shows while the call
        // runs.
        if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            QSKIP("no /dev/full here");
        QDataStream out(&full);
        out.setByteOrder(QDataStream::LittleEndian);
        const Recording rec(3);
        QVector<qint64> times;
        QVector<QString> texts;
        QCOMPARE(writeEdfRecords(out, rec.adc, rec.temperature, rec.accelX, rec.accelY, rec.accelZ,
                                 rec.quality, 0, firstFrame, rec.frameTimes, times, texts), -1);
    }

    void headerFields_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("recordCount");
        QTest::addColumn<QByteArray>("patientField");
        QTest::addColumn<QByteArray>("recordingField");
        QTest::addColumn<QByteArray>("startField");
        QTest::addColumn<QByteArray>("countField");

        // 100 ASCII characters; the patient field keeps the first 80.
        const QByteArray hundred = QByteArray("X F X ") + QByteArray(94, 'p');
        // The start field is dd.MM.yy then HH.mm.ss, the year in two digits; the record count is
        // left-justified in 8 bytes.
        QTest::newRow("100 ASCII characters: the first 80; empty recording: spaces")
            << QString::fromLatin1(hundred) << QString() << startTime << 450
            << hundred.left(80) << QByteArray(80, ' ') << QByteArray("02.03.0214.30.05")
            << QByteArray("450     ");
        QTest::newRow("-1 records") << patientText << recordingText
                                    << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << -1
                                    << patientText.toLatin1().leftJustified(80, ' ')
                                    << recordingText.toLatin1().leftJustified(80, ' ')
                                    << QByteArray("31.12.9923.59.59") << QByteArray("-1      ");
        // A count of ten digits keeps only its first eight.
        QTest::newRow("count wider than its field") << QString() << QString() << startTime
                                                    << 1234567890 << QByteArray(80, ' ')
                                                    << QByteArray(80, ' ')
                                                    << QByteArray("02.03.0214.30.05")
                                                    << QByteArray("12345678");
        // 79 ASCII bytes and a two-byte character: the character does not fit and goes whole.
        const QString accented = QString(79, QLatin1Char('n')) + QChar(0x00E9);
        // The patient text needs 81 bytes, so é goes whole and a space pads to 80; the recording's
        // 39 two-byte ü and xy fill exactly 80.
        QTest::newRow("cut at a character boundary")
            << accented << QString(39, QChar(0x00FC)) + QStringLiteral("xy") << startTime << 0
            << QByteArray(79, 'n') + ' '
            << QString(39, QChar(0x00FC)).toUtf8() + "xy" << QByteArray("02.03.0214.30.05")
            << QByteArray("0       ");
        // An invalid start is written as 01.01.85 00.00.00.
        QTest::newRow("invalid start") << patientText << recordingText << QDateTime() << 1
                                       << patientText.toLatin1().leftJustified(80, ' ')
                                       << recordingText.toLatin1().leftJustified(80, ' ')
                                       << QByteArray("01.01.8500.00.00") << QByteArray("1       ");
    }

    void headerFields()
    {
        QFETCH(QString, patient);
        QFETCH(QString, recording);
        QFETCH(QDateTime, start);
        QFETCH(int, recordCount);
        QFETCH(QByteArray, patientField);
        QFETCH(QByteArray, recordingField);
        QFETCH(QByteArray, startField);
        QFETCH(QByteArray, countField);

        const QByteArray h = header(patient, recording, start, recordCount);
        QCOMPARE(h.size(), edfHeaderBytes);
        QCOMPARE(h.left(8), QByteArray("0       "));
        QCOMPARE(h.mid(8, 80), patientField);
        QCOMPARE(h.mid(88, 80), recordingField);
        QCOMPARE(h.mid(168, 16), startField);
        // 2048 header bytes: 256 fixed bytes plus 256 for each of the seven signals.
        QCOMPARE(h.mid(184, 8), QByteArray("2048    "));
        // EDF+C marks the records as continuous in time.
        QCOMPARE(h.mid(192, 44), QByteArray("EDF+C").leftJustified(44, ' '));
        QCOMPARE(h.mid(236, 8), countField);
        // Record duration 8 s, then 7 signals: the six series and the annotation signal.
        QCOMPARE(h.mid(244, 8), QByteArray("8       "));
        QCOMPARE(h.mid(252, 4), QByteArray("7   "));
    }

    // The seven signal headers, field by field for all signals.
    void signalHeaders()
    {
        const QByteArray h = header(patientText, recordingText, startTime, 1);
        // In the EDF layout each field is given for all seven signals in turn, so one field is
        // seven values side by side.
        const auto field = [](std::initializer_list<const char *> values, int width) {
            QByteArray out;
            for (const char *v : values)
                out += QByteArray(v).leftJustified(width, ' ');
            return out;
        };
        // Label 16, transducer 80, dimension 8, four ranges of 8, prefiltering 80, samples 8 and
        // reserved 32 bytes: 256 per signal; the annotation signal's 64 samples are its 128 bytes.
        const QByteArray expected =
            field({"ADC", "Accel. X-axis", "Accel. Y-axis", "Accel. Z-axis", "Temperature",
                   "Sample Quality", "EDF Annotations"}, 16)
            + QByteArray(7 * 80, ' ')
            + field({"uV", "g", "g", "g", "degreeC", "", ""}, 8)
            + field({"-800", "-2", "-2", "-2", "-47", "-1", "-1"}, 8)
            + field({"800", "2", "2", "2", "241", "3", "1"}, 8)
            + field({"-32768", "-32768", "-32768", "-32768", "0", "-4096", "-32768"}, 8)
            + field({"32767", "32767", "32767", "32767", "4080", "12288", "32767"}, 8)
            + QByteArray(7 * 80, ' ')
            + field({"4096", "64", "64", "256", "64", "64", "64"}, 8)
            + QByteArray(7 * 32, ' ');
        QCOMPARE(h.mid(256), expected);
    }

    // An invalid start still gives a header that EDFlib opens, dated 1 January 1985.
    void invalidStartReadable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("nodate.edf");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QDataStream out(&file);
            out.setByteOrder(QDataStream::LittleEndian);
            writeEdfHeader(out, QStringLiteral("X X X X"), QStringLiteral("Startdate X X X X"),
                           QDateTime(), 1);
            QVector<qint64> times;
            QVector<QString> texts;
            QCOMPARE(Recording(1).write(out, 0, 1, times, texts), 1);
        }
        edf_hdr_struct hdr;
        QCOMPARE(edfopen_file_readonly(path.toLocal8Bit().constData(), &hdr,
                                       EDFLIB_READ_ALL_ANNOTATIONS), 0);
        // The 1985 date written for an invalid start reads back as a real date.
        QCOMPARE(hdr.startdate_year, 1985);
        QCOMPARE(hdr.startdate_month, 1);
        QCOMPARE(hdr.startdate_day, 1);
        QCOMPARE(hdr.starttime_hour, 0);
        edfclose_file(hdr.handle);
    }

    void takeLowBitsSplits()
    {
        // takeLowBits returns the two low bits and clears them in the word: 0x1237 gives 3 and
        // leaves 0x1234.
        quint16 word = 0x1237;
        QCOMPARE(takeLowBits(word), 3);
        QCOMPARE(word, quint16(0x1234));
        word = 0xFFFE;
        QCOMPARE(takeLowBits(word), 2);
        QCOMPARE(word, quint16(0xFFFC));
    }
};

QTEST_MAIN(TestEdf)
#include "tst_edf.moc"
