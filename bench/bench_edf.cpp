// Not a test: writeEdfRecords writing one hour of one sensor (450 records, with tags) next to
// EDFlib writing the same samples and annotations, in the same run. Prints the median of
// several rounds for each.
#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <edflib.h>

#include "recording/edf.h"

namespace {

// 450 records of 8 s each (the duration set for EDFlib) make 3,600 s.
constexpr int records = 450;   // one hour
constexpr int tags = 60;
// Start time in frame-time units; frames 512 apart with 64 frames per 8-s record give 4,096 units
// per second.
constexpr qint64 start = 1000000;

// Synthetic samples laid out per record as EDFlib is fed below: 4096 ADC, 256 Z-axis and 64 of
// each other channel.
struct Hour {
    QVector<qint16> adc, temperature, accelX, accelY, accelZ;
    QVector<quint8> quality;
    QVector<qint64> frameTimes, tagTimes;
    QVector<QString> tagTexts;

    Hour()
    {
        for (int i = 0; i < 4096 * records; ++i)
            adc << qint16(quint16(quint32(i) * 40503u));
        for (int i = 0; i < 64 * records; ++i) {
            // i % 4081 keeps temperature in 0..4080, the digital range given to EDFlib.
            temperature << qint16(i % 4081);
            accelX << qint16(i * 3);
            accelY << qint16(-i);
            quality << quint8(i % 5);
            frameTimes << start + 512 * i;
        }
        for (int i = 0; i < 256 * records; ++i)
            accelZ << qint16(i * 7);
        for (int i = 0; i < tags; ++i) {
            // One tag per 60 s: tags are 60 × 4,096 units apart, each 1,234 units into its minute.
            tagTimes << start + qint64(i) * 60 * 4096 + 1234;
            tagTexts << QStringLiteral("Tag %1").arg(i);
        }
    }
};

double oursMs(const Hour &h, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    writeEdfHeader(out, "X X X X", "Startdate X X X X", QDateTime::currentDateTime(), records);
    // Copies are passed in, so each round gives writeEdfRecords the same tags whatever it does
    // with them.
    QVector<qint64> tagTimes = h.tagTimes;
    QVector<QString> tagTexts = h.tagTexts;
    // A mismatch is printed, yet the time still counts.
    if (writeEdfRecords(out, h.adc, h.temperature, h.accelX, h.accelY, h.accelZ, h.quality, 0,
                        start, h.frameTimes, tagTimes, tagTexts) != records)
        std::printf("writeEdfRecords failed\n");
    file.close();
    return timer.nsecsElapsed() / 1e6;
}

double edflibMs(const Hour &h, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const int f = edfopen_file_writeonly(path.toLocal8Bit().constData(), EDFLIB_FILETYPE_EDFPLUS, 6);
    const int perRecord[6] = {4096, 64, 64, 256, 64, 64};
    const char *labels[6] = {"ADC", "Accel. X-axis", "Accel. Y-axis", "Accel. Z-axis",
                             "Temperature", "Sample Quality"};
    const double physMin[6] = {-800, -2, -2, -2, -47, -1}, physMax[6] = {800, 2, 2, 2, 241, 3};
    const int digMin[6] = {-32768, -32768, -32768, -32768, 0, -4096};
    const int digMax[6] = {32767, 32767, 32767, 32767, 4080, 12288};
    edf_set_datarecord_duration(f, 800000);   // 8 s in units of 10 us
    for (int s = 0; s < 6; ++s) {
        edf_set_samplefrequency(f, s, perRecord[s]);
        edf_set_physical_minimum(f, s, physMin[s]);
        edf_set_physical_maximum(f, s, physMax[s]);
        edf_set_digital_minimum(f, s, digMin[s]);
        edf_set_digital_maximum(f, s, digMax[s]);
        edf_set_label(f, s, labels[s]);
    }
    edf_set_startdatetime(f, 2020, 1, 1, 0, 0, 0);
    std::vector<short> quality(64);
    for (int r = 0; r < records; ++r) {
        // EDFlib takes a non-const short pointer; each call writes the next signal of record r, in
        // the order the labels give.
        edfwrite_digital_short_samples(f, const_cast<short *>(h.adc.constData() + 4096 * r));
        edfwrite_digital_short_samples(f, const_cast<short *>(h.accelX.constData() + 64 * r));
        edfwrite_digital_short_samples(f, const_cast<short *>(h.accelY.constData() + 64 * r));
        edfwrite_digital_short_samples(f, const_cast<short *>(h.accelZ.constData() + 256 * r));
        edfwrite_digital_short_samples(f, const_cast<short *>(h.temperature.constData() + 64 * r));
        for (int i = 0; i < 64; ++i)
            quality[size_t(i)] = short((3 - h.quality[64 * r + i]) * 4096);
        edfwrite_digital_short_samples(f, quality.data());
    }
    for (int i = 0; i < tags; ++i)
        edfwrite_annotation_utf8(f, (h.tagTimes[i] - start) * 10000 / 4096, -1,
                                 h.tagTexts[i].toUtf8().constData());
    edfclose_file(f);
    return timer.nsecsElapsed() / 1e6;
}

// Takes a copy to sort; with 9 rounds, index 4 is the middle value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);   // writeEdfRecords owns a progress dialog
    QTemporaryDir dir;
    const Hour hour;
    std::vector<double> ours, theirs;
    // Rounds alternate between the two writers so a slower spell of the machine falls on both;
    // each round overwrites both files.
    for (int round = 0; round < 9; ++round) {
        ours.push_back(oursMs(hour, dir.filePath("ours.edf")));
        theirs.push_back(edflibMs(hour, dir.filePath("edflib.edf")));
    }
    std::printf("one hour, one sensor: %d records of %d bytes, %d tags (median of %zu rounds)\n",
                records, edfRecordBytes, tags, ours.size());
    std::printf("  writeEdfRecords + header  %8.2f ms\n", median(ours));
    std::printf("  EDFlib                    %8.2f ms\n", median(theirs));
    // A ratio above 1 means EDFlib took longer.
    std::printf("  ratio EDFlib / ours       %8.2f\n", median(theirs) / median(ours));
    return 0;
}
