// The sensor image writer and the half-page reader: the identity record, the whole image
// read back through a temporary file as the update reads it, and the reader on broken text
// (where it stops, what it fills, what it prints, and that it stays inside its arrays).
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryFile>
#include <QTextStream>
#include <QtTest>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "sensorupdate/mainwindow.h"

namespace {
const int words = 64;
const unsigned char untouched = 0x5A;   // what the arrays hold before a call

// What the reader prints on standard output while `f` runs.
template <typename F>
QByteArray stdoutOf(F f)
{
    std::fflush(stdout);
    QTemporaryFile sink;
    if (!sink.open())
        qFatal("no temporary file for standard output");
    const int saved = dup(STDOUT_FILENO);
    dup2(sink.handle(), STDOUT_FILENO);
    f();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    sink.seek(0);
    return sink.readAll();
}

// An Intel HEX record with a correct checksum.
QString record(int address, const QByteArray &data, int type = 0)
{
    QByteArray body;
    body.append(char(data.size())).append(char(address >> 8)).append(char(address & 0xFF)).append(char(type));
    body.append(data);
    quint8 sum = 0;
    for (char c : body)
        sum = quint8(sum + quint8(c));
    body.append(char(quint8(-sum)));
    return QLatin1Char(':') + QString::fromLatin1(body.toHex().toUpper());
}

QByteArray bytes(int count, unsigned char value) { return QByteArray(count, char(value)); }

// The image file's bytes by address, 0xFF where no record puts one.
QByteArray imageBytes(const QStringList &lines)
{
    QByteArray memory(0x10000, char(0xFF));
    for (const QString &line : lines) {
        const QByteArray r = QByteArray::fromHex(line.mid(1).toLatin1());
        if (r.size() < 5 || r.at(3) != 0)
            continue;
        const int address = quint8(r.at(1)) << 8 | quint8(r.at(2));
        memory.replace(address, quint8(r.at(0)), r.mid(4, quint8(r.at(0))));
    }
    return memory;
}

struct Block {
    int result = -1;
    QByteArray high = bytes(words, untouched);
    QByteArray low = bytes(words, untouched);
    QByteArray printed;
};
} // namespace

class TestSensorImage : public QObject
{
    Q_OBJECT

private:
    MainWindow *window = nullptr;

    QString imageText(qint64 sensorId)
    {
        QString text;
        QTextStream out(&text);
        window->writeSensorImage(&out, sensorId);
        return text;
    }
    // One call of the reader with the arrays as `block` holds them.
    void read(QTextStream *in, Block *block)
    {
        block->printed = stdoutOf([&] {
            block->result = window->readHexBlock(in, reinterpret_cast<unsigned char *>(block->high.data()),
                                                 reinterpret_cast<unsigned char *>(block->low.data()));
        });
    }
    static QStringList storedRecords()
    {
        QFile hex(QStringLiteral(ZAV_SENSOR_IMAGE));
        if (!hex.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        QStringList lines = QString::fromLatin1(hex.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            lines.removeLast();   // the end record
        return lines;
    }

private slots:
    void initTestCase() { window = new MainWindow; }
    void cleanupTestCase() { delete window; }

    // Hex text must not follow the locale. No C locale but C and C.utf8 may be installed;
    // Qt's own German locale is always there.
    void initTestCase_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QByteArray>("cLocale");
        QTest::newRow("C") << QLocale::c() << QByteArray("C");
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << QByteArray("de_DE.UTF-8");
    }
    void init()
    {
        QFETCH_GLOBAL(QLocale, locale);
        QFETCH_GLOBAL(QByteArray, cLocale);
        QLocale::setDefault(locale);
        std::setlocale(LC_ALL, cLocale.constData());   // stays "C" where it is not installed
    }
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }

    void writtenText()
    {
        const QStringList stored = storedRecords();
        QCOMPARE(stored.size(), 3838);
        const QString text = imageText(0x0A0B0C0D0E);
        QVERIFY(text.endsWith(QLatin1Char('\n')));
        QVERIFY(!text.contains(QLatin1Char('\r')));
        QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.takeLast(), QString());   // after the last line feed
        QCOMPARE(lines.size(), 3840);
        QCOMPARE(lines.mid(0, 3838), stored);
        QCOMPARE(lines.at(3838), QStringLiteral(":10EFE000FF0A0B0C0D0EFFFFFFFFFFFFFFFFFFFFF0"));
        QCOMPARE(lines.at(3839), QStringLiteral(":00000001FF"));
    }

    void identityRecord_data()
    {
        QTest::addColumn<qint64>("sensorId");
        QTest::addColumn<QString>("line");
        QTest::newRow("identity 0") << qint64(0) << ":10EFE000FF0000000000FFFFFFFFFFFFFFFFFFFF2C";
        QTest::newRow("digits a to f") << qint64(0xABCDEF0123) << ":10EFE000FFABCDEF0123FFFFFFFFFFFFFFFFFFFFA1";
        QTest::newRow("sum a multiple of 256") << qint64(0x2C) << ":10EFE000FF000000002CFFFFFFFFFFFFFFFFFFFF00";
        QTest::newRow("all ones") << qint64(0xFFFFFFFFFF) << ":10EFE000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF31";
    }
    void identityRecord()
    {
        QFETCH(qint64, sensorId);
        QFETCH(QString, line);
        const QStringList lines = imageText(sensorId).split(QLatin1Char('\n'));
        QCOMPARE(lines.at(3838), line);
        QCOMPARE(lines.at(3838).size(), 43);
    }

    // As the update does it: written into a temporary file, rewound, read half page by half
    // page to the end, rewound again and read from the start once more.
    void wholeImageThroughFile()
    {
        const qint64 sensorId = 0xABCDEF0123;
        QTemporaryFile file;
        QVERIFY(file.open());
        QTextStream stream(&file);
        window->writeSensorImage(&stream, sensorId);
        QVERIFY(file.reset());

        QStringList lines = storedRecords();
        lines.append(record(0xEFE0, QByteArray::fromHex("FFABCDEF0123FFFFFFFFFFFFFFFFFFFF")));
        const QByteArray memory = imageBytes(lines);
        QCOMPARE(memory.mid(0xEFE1, 5), QByteArray::fromHex("ABCDEF0123"));

        for (int call = 1; call <= 480; ++call) {
            Block b;
            read(&stream, &b);
            const int expected = call < 480 ? 64 : 56;
            QCOMPARE(b.result, expected);
            QCOMPARE(b.printed, QByteArray());
            for (int k = 0; k < words; ++k) {
                const int at = 2 * (64 * (call - 1) + k);
                const bool filled = k >= expected;
                QCOMPARE(quint8(b.low.at(k)), filled ? quint8(0xFF) : quint8(memory.at(at)));
                QCOMPARE(quint8(b.high.at(k)), filled ? quint8(0xFF) : quint8(memory.at(at + 1)));
            }
        }
        Block last;
        read(&stream, &last);
        QCOMPARE(last.result, 0);
        QCOMPARE(last.printed, QByteArray("Hex File EOF"));
        QCOMPARE(last.high, bytes(words, untouched));
        QCOMPARE(last.low, bytes(words, untouched));

        // Verification starts over from the first record.
        QVERIFY(file.reset());
        Block first;
        read(&stream, &first);
        QCOMPARE(first.result, 64);
        QCOMPARE(quint8(first.low.at(0)), quint8(memory.at(0)));
        QCOMPARE(quint8(first.high.at(63)), quint8(memory.at(127)));
    }

    // One call of the reader on a short text: what it returns, stores, prints and leaves.
    void reader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("low");    // the whole array after the call
        QTest::addColumn<QByteArray>("high");
        QTest::addColumn<bool>("eof");          // "Hex File EOF" printed
        QTest::addColumn<QString>("rest");      // what the stream still holds

        const QString end = QStringLiteral(":00000001FF");
        const QByteArray ff = bytes(words, 0xFF);
        const QByteArray keep = bytes(words, untouched);
        auto filled = [&](const QByteArray &head) { return head + ff.mid(head.size()); };
        auto kept = [&](const QByteArray &head) { return head + keep.mid(head.size()); };

        QTest::newRow("end record next") << end + "\n" << 0 << ff << ff << false << "\n";
        QTest::newRow("exhausted") << QString() << 0 << keep << keep << true << QString();
        QTest::newRow("only white space") << " \n\t\n" << 0 << keep << keep << true << QString();
        QTest::newRow("count 0 adds nothing")
            << ":00000000FF\n" + record(0, QByteArray::fromHex("0102")) + "\n" + end + "\nnext"
            << 1 << filled("\x01") << filled("\x02") << false << "\nnext";
        QTest::newRow("bad checksum and address stored as read")
            << ":0412340001020304FF\n" + end << 2 << filled("\x01\x03") << filled("\x02\x04") << false
            << QString();
        QTest::newRow("two records on one line")
            << record(0, QByteArray::fromHex("0102")) + " " + record(2, QByteArray::fromHex("0304")) + "\n" + end
            << 2 << filled("\x01\x03") << filled("\x02\x04") << false << QString();
        // Two tokens, neither of them the record: the first is cut after its first byte and its
        // second word reads 0; the second has no type field (data) and its count field reads
        // 0x03, one pair of bytes that are not there.
        QTest::newRow("split record") << ":04000000010 20304F2\n" + end << 3
                                      << filled(QByteArray("\x01\x00\x00", 3))
                                      << filled(QByteArray("\x00\x00\x00", 3)) << false << QString();
        // A field is the characters present at its place: a one-digit type is that digit.
        QTest::newRow("type of one digit") << ":0000001\n" + end << 0 << ff << ff << false << "\n" + end;
        QTest::newRow("byte of one digit") << ":02000000ABC\n" + end << 1 << filled("\xAB") << filled("\x0C")
                                           << false << QString();
        QTest::newRow("lower-case digits") << ":02000000abcdEF\n" + end << 1 << filled("\xAB") << filled("\xCD")
                                           << false << QString();
        QTest::newRow("type that does not parse is data")
            << ":020000ZZ0102\n" + end << 1 << filled("\x01") << filled("\x02") << false << QString();
        QTest::newRow("count that does not parse stores nothing")
            << ":ZZ00000001020304\n" + end << 0 << ff << ff << false << QString();
        QTest::newRow("byte that does not parse is 0")
            << ":02000000GG02F0\n" + end << 1 << filled(QByteArray(1, '\0')) << filled("\x02") << false << QString();
        QTest::newRow("other record type ends the half page")
            << record(0, QByteArray::fromHex("0102")) + "\n:020000040000FA\n" + record(2, QByteArray::fromHex("0304"))
            << 1 << filled("\x01") << filled("\x02") << false << "\n" + record(2, QByteArray::fromHex("0304"));
        QTest::newRow("exhausted within the half page")
            << record(0, QByteArray::fromHex("01020304")) + "\n" << 2 << kept("\x01\x03") << kept("\x02\x04")
            << true << QString();
        QTest::newRow("last record without line end")
            << record(0, QByteArray::fromHex("0102")) << 1 << kept("\x01") << kept("\x02") << true << QString();
        // count/2 pairs: the last byte of an odd count is not read.
        QTest::newRow("odd byte count") << ":03000000112233\n" + end << 1 << filled("\x11") << filled("\x22")
                                        << false << QString();
        // Bytes that the count promises and the token lacks read as 0.
        QTest::newRow("count beyond the token") << ":04000000AB\n" + end << 2
                                                << filled(QByteArray("\xAB\x00", 2))
                                                << filled(QByteArray("\x00\x00", 2)) << false << QString();

        // A record that would carry the half page past word 64: the words that fit fill it, the
        // rest of that record is dropped and the next call goes on with the next record.
        QString sevenAndAHalf;
        QByteArray low, high;
        for (int r = 0; r < 7; ++r) {
            QByteArray data;
            for (int i = 0; i < 16; ++i)
                data.append(char(16 * r + i));
            sevenAndAHalf += record(16 * r, data) + "\n";
        }
        for (int i = 0; i < 112; i += 2)
            low.append(char(i)), high.append(char(i + 1));
        QByteArray wide;
        for (int i = 0; i < 32; ++i)
            wide.append(char(0x80 + i));
        sevenAndAHalf += record(112, wide) + "\n" + end;
        for (int i = 0; i < 16; i += 2)
            low.append(char(0x80 + i)), high.append(char(0x81 + i));
        QTest::newRow("record past word 64") << sevenAndAHalf << 64 << low << high << false << "\n" + end;
        QTest::newRow("count 255 in a short token")
            << ":FF000000AB\n" + end << 64 << kept(QByteArray("\xAB") + QByteArray(63, '\0'))
            << kept(QByteArray(64, '\0')) << false << "\n" + end;
    }
    void reader()
    {
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(QByteArray, low);
        QFETCH(QByteArray, high);
        QFETCH(bool, eof);
        QFETCH(QString, rest);
        QTextStream in(&text, QIODevice::ReadOnly);
        Block b;
        read(&in, &b);
        QCOMPARE(b.result, result);
        QCOMPARE(b.low.toHex(), low.toHex());
        QCOMPARE(b.high.toHex(), high.toHex());
        QCOMPARE(b.printed, eof ? QByteArray("Hex File EOF") : QByteArray());
        QCOMPARE(in.readAll(), rest);
    }

    // Random text of record-like tokens: every call returns 0 to 64, consumes the stream and
    // writes nothing outside its two arrays (guards around them; ASan in the sanitizer build).
    void garbageStaysInside()
    {
        const QString alphabet = QStringLiteral("0123456789ABCDEFabcdef:::0000001FFZ+- \n\t\r");
        QRandomGenerator random(2026);
        for (int round = 0; round < 200; ++round) {
            QString text;
            const int length = int(random.bounded(4000));
            for (int i = 0; i < length; ++i)
                text.append(alphabet.at(int(random.bounded(alphabet.size()))));
            QTextStream in(&text, QIODevice::ReadOnly);
            const int guard = 32;
            QByteArray high(guard + words + guard, char(0xA5)), low = high;
            int calls = 0;
            QByteArray printed;
            for (;;) {
                int n = -1;
                printed = stdoutOf([&] {
                    n = window->readHexBlock(&in, reinterpret_cast<unsigned char *>(high.data() + guard),
                                             reinterpret_cast<unsigned char *>(low.data() + guard));
                });
                QVERIFY(n >= 0 && n <= words);
                QVERIFY2(++calls <= length + 1, "the reader did not consume the stream");
                if (!printed.isEmpty())
                    break;
            }
            QCOMPARE(printed, QByteArray("Hex File EOF"));
            for (int i = 0; i < guard; ++i) {
                QCOMPARE(quint8(high.at(i)), quint8(0xA5));
                QCOMPARE(quint8(low.at(i)), quint8(0xA5));
                QCOMPARE(quint8(high.at(guard + words + i)), quint8(0xA5));
                QCOMPARE(quint8(low.at(guard + words + i)), quint8(0xA5));
            }
        }
    }
};

QTEST_MAIN(TestSensorImage)
#include "tst_sensorimage.moc"
