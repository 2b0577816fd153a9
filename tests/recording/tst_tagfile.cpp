// The tag file: written from the simulated controller's tag list line by line, read back,
// and read from files of the test's own. Run in two zones (CMakeLists) and two locales.
#include <QtTest>

#include "asnobody.h"
#include "devicelink/deviceclock.h"
#include "recording/recording.h"
#include "tests/commandset/linkfixture.h"
#include "workdir.h"

// Tests the tag-file round trip. Records placed in the simulated controller's tag list are fetched
// by downloadTags, which sends the requests 1001 then 1020 and writes D<start>_TAG.txt into the
// current directory. readTagFile then reads such a file back into parallel time and text vectors,
// merged by time. Each test makes its own WorkDir, which switches the current directory to a
// temporary one, and most also make a LinkFixture. The global locale rows run every test once in
// the C locale and once in German, and main sets the zone before Qt reads it.
Q_DECLARE_METATYPE(ReplyRule)

namespace {

// A day in device ticks. Ticks are 1/4096 s, so this is 86400 × 4096 = 353,894,400, which is
// 0x15180000.
constexpr qint64 dayTicks = Q_INT64_C(86400) * 4096;

// The first tick count that reads back as `ms` milliseconds after the epoch.
qint64 ticksAt(qint64 ms)
{
    // Rounds up, for non-negative ms only, since integer division truncates toward zero. For
    // example, 5 ms gives (20480 + 999) / 1000 = 21 ticks, and 86,400,000 ms gives exactly
    // dayTicks.
    return (ms * 4096 + 999) / 1000;
}

// Milliseconds after one day past the epoch (2012-09-29 08:00:00.000 local time).
qint64 dayPlus(qint64 ms)
{
    // dayPlus(0) equals dayTicks. That is why readTagFile tests that subtract dayTicks see the
    // file's offsets directly.
    return ticksAt(86400000 + ms);
}

// Builds one 7-byte record: the tick count as 6 big-endian bytes (bits above 47 are dropped), then
// the type byte. dayPlus(0) becomes 00 00 15 18 00 00, which is exactly the "6 record bytes" row
// with its type byte missing.
QByteArray tag(qint64 ticks, int type)
{
    QByteArray record;
    for (int shift = 40; shift >= 0; shift -= 8)
        record.append(char((ticks >> shift) & 0xFF));
    return record.append(char(type));
}

// Returns the lines without the final line feed. A file that cannot be opened, does not end in a
// line feed (an empty one included) or holds a carriage return yields a single marker line
// instead, so the comparison fails and shows why.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot open %1)").arg(path)};
    const QByteArray bytes = file.readAll();
    if (!bytes.endsWith('\n') || bytes.contains('\r'))
        return {QStringLiteral("(not lines ending in a line feed)")};
    return QString::fromLatin1(bytes.chopped(1)).split(QLatin1Char('\n'));
}

// Entries as "ticks after `start` text", in vector order.
QStringList entries(const QVector<qint64> &times, const QVector<QString> &texts, qint64 start)
{
    QStringList out;
    // Stops at the shorter vector, so a size mismatch shows up as missing entries rather than an
    // out-of-range read.
    for (int i = 0; i < times.size() && i < texts.size(); ++i)
        out << QStringLiteral("%1 %2").arg(times.at(i) - start).arg(texts.at(i));
    return out;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // True only if the file opens (truncating any old content), every byte is written and the
    // flush succeeds.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}

} // namespace

class TestTagFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();

    void downloadAndReadBack_data();
    void downloadAndReadBack();
    void downloadFailures_data();
    void downloadFailures();
    void fullDiskKeepsTheOldFile();
    void permissionsOfAUser_data();
    void permissionsOfAUser();

    void timeField_data();
    void timeField();
    void pathAndFirstLine_data();
    void pathAndFirstLine();
    void mergeByTime();
    void linesWithoutText();
};

// Every test function runs once per locale row. In the German row the decimal comma must affect
// neither the written offsets nor their parsing.
void TestTagFile::initTestCase_data() { addLocaleRows(); }
void TestTagFile::init() { useLocaleRow(); }

void TestTagFile::downloadAndReadBack_data()
{
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("start");         // of the file name and the first line
    QTest::addColumn<QStringList>("lines");     // after the first line
    QTest::addColumn<QStringList>("readBack");  // "ticks after the name's start text", by time

    const QString day = QStringLiteral("20120929_080000");
    // Fewer than 7 bytes hold no whole record: the result is 0 and no file is made.
    QTest::newRow("no record") << QByteArray() << 0 << QString() << QStringList() << QStringList();
    QTest::newRow("1 record byte") << QByteArray::fromHex("00") << 0 << QString() << QStringList()
                                   << QStringList();
    QTest::newRow("6 record bytes") << QByteArray::fromHex("000015180000") << 0 << QString()
                                    << QStringList() << QStringList();
    // One record gives result 1. The file holds the TagStart line, the record, and a TagEnd line
    // at the last record's offset.
    QTest::newRow("one minus") << tag(dayPlus(0), 1) << 1 << day
                               << QStringList{"0.000\tMinus", "0.000\tTagEnd"}
                               << QStringList{"0 TagStart " + day, "0 Minus", "0 TagEnd"};
    // 0.005 reads back as 4 ms: the single-precision value lies just below.
    QTest::newRow("offsets") << tag(dayPlus(0), 2) + tag(dayPlus(61234), 1) + tag(dayPlus(5), 2) << 3 << day
                             << QStringList{"0.000\tPlus", "61.234\tMinus", "0.005\tPlus", "0.005\tTagEnd"}
                             << QStringList{"0 TagStart " + day, "0 Plus", "16 Plus", "16 TagEnd", "250814 Minus"};
    // Types 3 and 7 count toward the result of 4 but get no line. TagEnd still takes the last
    // record's time (2.500), even though that record was not written.
    QTest::newRow("other types counted, not written")
        << tag(dayPlus(0), 1) + tag(dayPlus(1500), 3) + tag(dayPlus(2000), 2) + tag(dayPlus(2500), 7) << 4 << day
        << QStringList{"0.000\tMinus", "2.000\tPlus", "2.500\tTagEnd"}
        << QStringList{"0 TagStart " + day, "0 Minus", "8192 Plus", "10240 TagEnd"};
    // The start and the name come from the first record (2 s), so earlier records get negative
    // offsets. The type-0 record is not written but sets TagEnd at -2.000. When read back sorted,
    // TagEnd comes first, and TagStart precedes the Plus at equal time because of file order.
    QTest::newRow("before the first tag")
        << tag(dayPlus(2000), 2) + tag(dayPlus(500), 1) + tag(dayPlus(1500), 2) + tag(dayPlus(0), 0) << 4
        << QStringLiteral("20120929_080002")
        << QStringList{"0.000\tPlus", "-1.500\tMinus", "-0.500\tPlus", "-2.000\tTagEnd"}
        << QStringList{"-8192 TagEnd", "-6144 Minus", "-2048 Plus", "0 TagStart 20120929_080002", "0 Plus"};
    // The name carries the whole second; the offsets count from the start with its fraction.
    QTest::newRow("start with a fraction") << tag(dayPlus(750), 1) + tag(dayPlus(1750), 2) << 2 << day
                                           << QStringList{"0.000\tMinus", "1.000\tPlus", "1.000\tTagEnd"}
                                           << QStringList{"0 TagStart " + day, "0 Minus", "4096 Plus", "4096 TagEnd"};
    // The trailing 4 bytes are too few for a record, so only the 2 whole records count.
    QTest::newRow("bytes after the last record ignored")
        << tag(dayPlus(0), 1) + tag(dayPlus(1000), 1) + QByteArray::fromHex("00001518") << 2 << day
        << QStringList{"0.000\tMinus", "1.000\tMinus", "1.000\tTagEnd"}
        << QStringList{"0 TagStart " + day, "0 Minus", "4096 Minus", "4096 TagEnd"};
    // Sixty days on, past the end of summer time: local wall time differs by zone.
    const QString later = inBerlin() ? QStringLiteral("20121127_070000") : QStringLiteral("20121127_080000");
    // 60 × dayTicks is 59 days after dayPlus(0), so it is not built with dayPlus.
    QTest::newRow("after summer time ended") << tag(60 * dayTicks, 2) << 1 << later
                                             << QStringList{"0.000\tPlus", "0.000\tTagEnd"}
                                             << QStringList{"0 TagStart " + later, "0 Plus", "0 TagEnd"};

    QByteArray full;
    QStringList fullLines, fullBack{"0 TagStart " + day};
    // 146 records 100 ms apart, with types alternating Minus and Plus.
    for (int k = 0; k < 146; ++k) {
        full += tag(dayPlus(100 * k), 1 + k % 2);
        // Seconds from k / 10, milliseconds from k % 10 × 100 padded to three digits. For example,
        // k = 13 gives "1.300" and k = 145 gives the TagEnd's 14.500. The empty readBack skips the
        // entry comparison for this row.
        const QString offset = QStringLiteral("%1.%2").arg(k / 10).arg(k % 10 * 100, 3, 10, QLatin1Char('0'));
        fullLines << offset + (k % 2 ? "\tPlus" : "\tMinus");
    }
    fullLines << "14.500\tTagEnd";
    QTest::newRow("146 records, as many as fit") << full << 146 << day << fullLines << QStringList();
}

void TestTagFile::downloadAndReadBack()
{
    QFETCH(QByteArray, records);
    QFETCH(int, result);
    QFETCH(QString, start);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, readBack);

    WorkDir work;
    QVERIFY(work.ok());
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    QVERIFY(link.sim().setTags(controllerPort, records));

    // Even with no whole record, the download sends exactly the status request and the tag-list
    // request.
    QCOMPARE(downloadTags(link.port()), result);
    QCOMPARE(link.transcript(), (QList<QByteArray>{frameOf(QByteArray::fromHex("1001")),
                                                   frameOf(QByteArray::fromHex("1020"))}));
    if (result == 0) {
        QCOMPARE(work.files(), QStringList());
        return;
    }
    const QString name = QStringLiteral("D%1_TAG.txt").arg(start);
    QCOMPARE(work.files(), QStringList{name});
    // The first line is always offset 0.000 with the start text that also forms the name.
    QCOMPARE(fileLines(work.path(name)), QStringList{"0.000\tTagStart " + start} + lines);

    QVector<qint64> times;
    QVector<QString> texts;
    // The count includes the TagStart line, hence lines.size() + 1.
    QCOMPARE(readTagFile(work.path(name), &times, &texts), lines.size() + 1);
    // The name's start has whole seconds, in local time, and the read entries sit relative to it.
    // In the fraction row, the 750 ms is lost on reading, which is why Minus reads back at 0.
    const qint64 nameStart = deviceTicks(QDateTime::fromString(start, QStringLiteral("yyyyMMdd_HHmmss")));
    if (!readBack.isEmpty())
        QCOMPARE(entries(times, texts, nameStart), readBack);
    // Holds even for rows whose file lines are out of time order.
    QVERIFY(std::is_sorted(times.begin(), times.end()));
}

void TestTagFile::downloadFailures_data()
{
    QTest::addColumn<ReplyRule>("rule");
    QTest::addColumn<int>("requests");
    // Each row breaks one exchange. A failure in the status exchange stops after one request; a
    // failure in the tag-list exchange stops after both.
    QTest::newRow("no status") << silentRule(QByteArray::fromHex("1001")) << 1;
    QTest::newRow("status of 126 bytes") << replyRule(QByteArray::fromHex("1001"), 0x10, QByteArray(126, '\0')) << 1;
    QTest::newRow("no tag list") << silentRule(QByteArray::fromHex("1020")) << 2;
    // A rule for 1020 whose action is "badChecksum".
    QTest::newRow("tag list, bad checksum") << [] {
        ReplyRule r;
        r.request = QByteArray::fromHex("1020");
        r.action = "badChecksum";
        return r;
    }() << 2;
    // A reply whose payload starts with 0x22 is refused, even though a valid record follows.
    QTest::newRow("tag list of another kind") << replyRule(QByteArray::fromHex("1020"), 0x10,
                                                           QByteArray::fromHex("22") + tag(dayPlus(0), 1)) << 2;
    QTest::newRow("an ACK for the tag list") << replyRule(QByteArray::fromHex("1020"), 0x40, QByteArray()) << 2;
}

void TestTagFile::downloadFailures()
{
    QFETCH(ReplyRule, rule);
    QFETCH(int, requests);
    WorkDir work;
    QVERIFY(work.ok());
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    QVERIFY(link.sim().setTags(controllerPort, tag(dayPlus(0), 1)));
    QVERIFY(link.addRule(rule));

    // Any of these failures gives -1 and leaves no file, partial or temporary.
    QCOMPARE(downloadTags(link.port()), -1);
    QCOMPARE(link.transcript().size(), requests);
    QCOMPARE(work.files(), QStringList());

    // A folder where the file should go cannot be opened.
    QVERIFY(link.sim().clearRules(controllerPort));
    // With the rules cleared the download would succeed, but a directory already holding the
    // target name cannot be opened as the file. The result is -1, and the directory stays as the
    // only entry.
    QVERIFY(QDir(work.path(QString())).mkdir("D20120929_080000_TAG.txt"));
    QCOMPARE(downloadTags(link.port()), -1);
    QCOMPARE(work.files(), QStringList{"D20120929_080000_TAG.txt"});
}

// The file goes in whole or not at all: a disk that fills up mid-file leaves the good file
// of an earlier download as it was, and nothing beside it.
void TestTagFile::fullDiskKeepsTheOldFile()
{
    WorkDir work;
    QVERIFY(work.ok());
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    const QString name = QStringLiteral("D20120929_080000_TAG.txt");
    QByteArray few = tag(dayPlus(0), 1) + tag(dayPlus(1000), 2);
    QVERIFY(link.sim().setTags(controllerPort, few));
    QCOMPARE(downloadTags(link.port()), 2);
    const QStringList good = fileLines(work.path(name));
    // TagStart, two records and TagEnd, about 67 bytes in all, well under the 200-byte limit
    // below.
    QCOMPARE(good.size(), 4);

    QByteArray many = few;
    // 100 records give about 1200 bytes of lines, so the new file must cross the 200-byte limit.
    for (int k = 2; k < 100; ++k)
        many += tag(dayPlus(1000 * k), 1);
    QVERIFY(link.sim().setTags(controllerPort, many));
    {
        DiskLimit limit(200);
        QVERIFY(limit.ok());
        QCOMPARE(downloadTags(link.port()), -1);
    }
    // Nothing written beside the file survives the failed download.
    QCOMPARE(work.files(), QStringList{name});
    QCOMPARE(fileLines(work.path(name)), good);
}

// Permissions as an ordinary user meets them (the download runs as nobody): in a directory
// the user may not write, an earlier file that the user may write is rewritten in place; a
// writable directory gets the new file put in the old one's place whole.
void TestTagFile::permissionsOfAUser_data()
{
    QTest::addColumn<bool>("earlierFile");
    QTest::addColumn<int>("directoryMode");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("replaced");   // a new file in the old one's place
    // The earlier file is made mode 0666 so that nobody may write it.
    QTest::newRow("read-only directory, writable file: in place") << true << 0555 << 2 << false;
    QTest::newRow("writable directory: replaced whole") << true << 0777 << 2 << true;
    QTest::newRow("read-only directory, no file") << false << 0555 << -1 << false;
}

void TestTagFile::permissionsOfAUser()
{
    QFETCH(bool, earlierFile);
    QFETCH(int, directoryMode);
    QFETCH(int, result);
    QFETCH(bool, replaced);
    WorkDir work;
    QVERIFY(work.ok());
    LinkFixture link;
    QVERIFY2(link.ready(), link.error());
    QVERIFY(link.sim().setTags(controllerPort, tag(dayPlus(0), 1) + tag(dayPlus(1000), 2)));
    const QString name = QStringLiteral("D20120929_080000_TAG.txt");
    // Encoded once for the POSIX calls chmod and inodeOf.
    const QByteArray path = QFile::encodeName(work.path(name));
    if (earlierFile) {
        QVERIFY(writeFile(work.path(name), "0.000\tTagStart 20120929_080000\n0.000\tMinus\n0.000\tTagEnd\n"));
        QVERIFY(::chmod(path.constData(), 0666) == 0);
    }
    // An unchanged inode means the file was rewritten in place; a new inode means a new file was
    // put in its place.
    const ino_t before = inodeOf(path.constData());
    // Applied after the earlier file exists, so that writing it is not blocked.
    QVERIFY(::chmod(QFile::encodeName(work.path(QString())).constData(), mode_t(directoryMode)) == 0);

    // Runs the download as nobody and returns its result, or notRunAsNobody if switching user
    // failed.
    const int written = asNobody([&] { return downloadTags(link.port()); });
    QVERIFY2(written != notRunAsNobody, "the download did not run as nobody");
    QCOMPARE(written, result);
    QCOMPARE(work.files(), earlierFile ? QStringList{name} : QStringList());
    if (earlierFile) {
        QCOMPARE(fileLines(work.path(name)),
                 (QStringList{"0.000\tTagStart 20120929_080000", "0.000\tMinus", "1.000\tPlus", "1.000\tTagEnd"}));
        // The new content is checked in both modes; only the inode tells the two ways apart.
        QCOMPARE(inodeOf(path.constData()) != before, replaced);
    }
}

void TestTagFile::timeField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<qint64>("ticks");   // after the start
    // Seconds become milliseconds, then ticks truncated. 12.345 s is 12345 ms, giving 50565.12, so
    // 50565. 2.674 s gives 10952.7, so 10952. 1.005 and 2.675 read as one millisecond less, as the
    // row names say.
    QTest::newRow("12.345 s") << "12.345" << qint64(50565);
    QTest::newRow("1.005 s is 1004 ms") << "1.005" << qint64(4112);
    QTest::newRow("2.675 s is 2674 ms") << "2.675" << qint64(10952);
    QTest::newRow("-0.500 s") << "-0.500" << qint64(-2048);
    QTest::newRow("-1.500 s") << "-1.500" << qint64(-6144);
    QTest::newRow("whole seconds") << "3" << qint64(3 * 4096);
    // An unreadable field still gives an entry, at offset 0.
    QTest::newRow("not a number") << "abc" << qint64(0);
    // A comma fails even in the German row, so parsing does not follow the default locale.
    QTest::newRow("decimal comma") << "1,5" << qint64(0);
    QTest::newRow("nan") << "nan" << qint64(0);
    QTest::newRow("inf") << "inf" << qint64(0);
    QTest::newRow("far too large") << "1e30" << qint64(0);
}

void TestTagFile::timeField()
{
    QFETCH(QString, field);
    QFETCH(qint64, ticks);
    WorkDir work;
    QVERIFY(work.ok());
    const QString path = work.path("D20120929_080000_TAG.txt");
    QVERIFY(writeFile(path, "0.000\tTagStart 20120929_080000\n" + field.toLatin1() + "\tMinus\n"));

    QVector<qint64> times;
    QVector<QString> texts;
    QCOMPARE(readTagFile(path, &times, &texts), 2);
    const QStringList start{"0 TagStart 20120929_080000"};
    const QString entry = QStringLiteral("%1 Minus").arg(ticks);
    // A negative entry sorts before TagStart. One at 0 follows it in file order.
    QCOMPARE(entries(times, texts, dayTicks), ticks < 0 ? QStringList{entry} + start : start + QStringList{entry});
}

void TestTagFile::pathAndFirstLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    const QByteArray good = "0.000\tTagStart 20120929_080000\n1.000\tPlus\n1.000\tTagEnd\n";
    // Per these rows, a name passes when its last 23 characters hold the start time and an
    // upper-case "_TAG". Both .txt and .csv pass, with or without the leading D.
    QTest::newRow("as written") << "D20120929_080000_TAG.txt" << good << 3;
    QTest::newRow("Windows line ends") << "D20120929_080000_TAG.txt"
                                       << QByteArray(good).replace("\n", "\r\n") << 3;
    QTest::newRow("_TAG.csv passes") << "D20120929_080000_TAG.csv" << good << 3;
    QTest::newRow("no prefix, 23 characters") << "20120929_080000_TAG.txt" << good << 3;
    QTest::newRow("_tag.txt fails") << "D20120929_080000_tag.txt" << good << -1;
    QTest::newRow("shorter than 23 characters") << "0929_080000_TAG.txt" << good << -1;
    QTest::newRow("only TAG.txt") << "TAG.txt" << good << -1;
    // The first line's start text must equal the name's exactly; a different second or a trailing
    // blank fails.
    QTest::newRow("no time in the name") << "Dxxxxxxxxxxxxxxx_TAG.txt"
                                         << QByteArray("0.000\tTagStart xxxxxxxxxxxxxxx\n") << -1;
    QTest::newRow("first line of another time") << "D20120929_080000_TAG.txt"
                                                 << QByteArray("0.000\tTagStart 20120929_080001\n") << -1;
    QTest::newRow("first line with a trailing blank") << "D20120929_080000_TAG.txt"
                                                       << QByteArray("0.000\tTagStart 20120929_080000 \n") << -1;
    QTest::newRow("empty first line") << "D20120929_080000_TAG.txt" << QByteArray("\n") + good << -1;
    // An empty file adds nothing but counts as success (0), not as failure.
    QTest::newRow("empty file") << "D20120929_080000_TAG.txt" << QByteArray() << 0;
    QTest::newRow("binary") << "D20120929_080000_TAG.txt" << QByteArray("\0\xff\x33\x33\n\t\t", 7) << -1;
}

void TestTagFile::pathAndFirstLine()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    WorkDir work;
    QVERIFY(work.ok());
    QVERIFY(writeFile(work.path(name), content));

    // Pre-filled so that a failure can be seen to leave the vectors untouched. A successful read
    // merges after the held entry at tick 5, which sorts first and is dropped by mid(1).
    QVector<qint64> times{5};
    QVector<QString> texts{"before"};
    QCOMPARE(readTagFile(work.path(name), &times, &texts), result);
    if (result < 0) {
        QCOMPARE(times, QVector<qint64>{5});
        QCOMPARE(texts, QVector<QString>{"before"});
    } else if (result > 0) {
        QCOMPARE(entries(times, texts, dayTicks).mid(1),
                 (QStringList{"0 TagStart 20120929_080000", "4096 Plus", "4096 TagEnd"}));
    }
    // A relative name is taken from the working directory; the name test sees it as given.
    QCOMPARE(readTagFile(name, &times, &texts), result);
    if (result < 0) {
        QCOMPARE(times, QVector<qint64>{5});
        QCOMPARE(texts, QVector<QString>{"before"});
    }

    // A missing file fails, with the same -1.
    QCOMPARE(readTagFile(work.path("D20120929_080001_TAG.txt"), &times, &texts), -1);   // missing
    QVector<qint64> one{1};
    QVector<QString> none;
    // Vectors of different sizes are refused, and so are null times. In both cases `one` is left
    // as it was.
    QCOMPARE(readTagFile(work.path(name), &one, &none), -1);
    QCOMPARE(readTagFile(work.path(name), nullptr, &none), -1);
    QCOMPARE(one.size(), 1);
}

// New entries are merged among those the vectors hold; equal times keep the order in which
// they came, the file's order among themselves.
void TestTagFile::mergeByTime()
{
    WorkDir work;
    QVERIFY(work.ok());
    const QString path = work.path("D20120929_080000_TAG.txt");
    QVERIFY(writeFile(path, "0.000\tTagStart 20120929_080000\n"
                            "2.000\tfirst at 2\n"
                            "-1.000\tbefore everything\n"
                            "2.000\tsecond at 2\n"
                            "1.000\tat 1\n"
                            "2.000\tthird at 2\n"));
    // Held entries at 1, 2 and 3 s after dayTicks.
    QVector<qint64> times{dayTicks + 4096, dayTicks + 2 * 4096, dayTicks + 3 * 4096};
    QVector<QString> texts{"held at 1", "held at 2", "held at 3"};
    // Six file lines, TagStart included, so six entries added.
    QCOMPARE(readTagFile(path, &times, &texts), 6);
    // At equal times the held entry stays before the new ones, and the new ones keep their file
    // order.
    QCOMPARE(entries(times, texts, dayTicks),
             (QStringList{"-4096 before everything", "0 TagStart 20120929_080000", "4096 held at 1", "4096 at 1",
                          "8192 held at 2", "8192 first at 2", "8192 second at 2", "8192 third at 2",
                          "12288 held at 3"}));
}

void TestTagFile::linesWithoutText()
{
    WorkDir work;
    QVERIFY(work.ok());
    const QString path = work.path("D20120929_080000_TAG.txt");
    // The time field is the first word; the text is what follows its one separator.
    QVERIFY(writeFile(path, "0.000\tTagStart 20120929_080000\n"
                            "\n"
                            "1.000\n"
                            "1.000\t\n"
                            "1.000  two blanks\n"
                            "x\ty\n"));
    QVector<qint64> times;
    QVector<QString> texts;
    // The empty line, "1.000" without a separator and "1.000\t" with empty text add nothing. In
    // "x\ty", the unreadable time gives offset 0 with the text y. A blank works as the separator
    // too, so the text keeps its second blank.
    QCOMPARE(readTagFile(path, &times, &texts), 3);
    QCOMPARE(entries(times, texts, dayTicks),
             (QStringList{"0 TagStart 20120929_080000", "0 y", "4096  two blanks"}));
}

int main(int argc, char *argv[])
{
    // Must precede QCoreApplication so that Qt reads the zone set here.
    zoneFromEnvironment();
    QCoreApplication app(argc, argv);
    TestTagFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tagfile.moc"
