// The image writer: the stored records as the build was given them, the identity record and
// the end record, also through a file that is closed right after the call.
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include "ctlupdate/mainwindow.h"

// Every test below runs once per global row, so each check is made under both the C and the German
// locale.
class TestControllerImage : public QObject
{
    Q_OBJECT

private:
    // A fresh MainWindow writes the image for one controller ID into an in-memory string, so no
    // file is involved.
    static QString imageText(qint64 controllerId)
    {
        MainWindow window;
        QString text;
        QTextStream out(&text);
        window.writeControllerImage(&out, controllerId);
        return text;
    }

private slots:
    // Hex digits must not follow the locale.
    void initTestCase_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale::c();
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
    }
    void init()
    {
        QFETCH_GLOBAL(QLocale, locale);
        // The default locale is set before each test, so any locale-dependent number formatting in
        // the writer would show up in the compares.
        QLocale::setDefault(locale);
    }

    void storedRecordsAsGiven()
    {
        QFile hex(QStringLiteral(ZAV_CONTROLLER_IMAGE));
        QVERIFY(hex.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList given = QString::fromLatin1(hex.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The given hex file has 1869 lines and ends with the end record; takeLast leaves the 1868
        // stored records.
        QCOMPARE(given.size(), 1869);
        QCOMPARE(given.takeLast(), QStringLiteral(":00000001FF"));

        const QString text = imageText(0x0102030405);
        QVERIFY(text.endsWith(QLatin1Char('\n')));
        QVERIFY(!text.contains(QLatin1Char('\r')));
        for (QChar c : text)
            QVERIFY(c.unicode() < 0x80);
        QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.takeLast(), QString());   // after the last line feed
        // 1870 = 1868 stored records + the identity record + the end record.
        QCOMPARE(lines.size(), 1870);
        QCOMPARE(lines.mid(0, 1868), given);
        // Intel HEX checksum: 05+EF+E1+00+01+02+03+04+05 = 0x1E4, its low byte is E4, and 0x100 -
        // 0xE4 = 0x1C.
        QCOMPARE(lines.at(1868), QStringLiteral(":05EFE10001020304051C"));
        QCOMPARE(lines.at(1869), QStringLiteral(":00000001FF"));
    }

    void identityRecord_data()
    {
        QTest::addColumn<qint64>("controllerId");
        QTest::addColumn<QString>("record");
        // The ID is written as five big-endian bytes, so 0x02 << 32 becomes 0200000000.
        QTest::newRow("direct path 02 00 00 00 00") << (qint64(0x02) << 32)
                                                    << ":05EFE100020000000029";
        QTest::newRow("zeros") << qint64(0) << ":05EFE10000000000002B";
        QTest::newRow("upper-case digits") << qint64(0xABCDEF0123) << ":05EFE100ABCDEF0123A0";
        // 05+EF+E1+2B = 0x200, whose low byte is 0, so the checksum is 00 rather than 0x100.
        QTest::newRow("sum a multiple of 256") << qint64(0x2B) << ":05EFE100000000002B00";
        QTest::newRow("all ones") << qint64(0xFFFFFFFFFF) << ":05EFE100FFFFFFFFFF30";
    }
    void identityRecord()
    {
        QFETCH(qint64, controllerId);
        QFETCH(QString, record);
        const QStringList lines = imageText(controllerId).split(QLatin1Char('\n'));
        QCOMPARE(lines.at(1868), record);
        // 21 = ':' + 2 count digits + 4 address digits + 2 type digits + 10 data digits + 2
        // checksum digits.
        QCOMPARE(lines.at(1868).size(), 21);
    }

    // The caller closes the file before it deletes the stream: nothing may stay buffered.
    void fileClosedRightAfter()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("tmp"));
        MainWindow window;
        // Both objects are on the heap so that the file can be closed before the stream is
        // deleted.
        QFile *file = new QFile(path);
        QVERIFY(file->open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream *out = new QTextStream(file);
        window.writeControllerImage(out, 0xABCDEF0123);
        // Closing the file while the stream still exists means that whatever the writer left
        // buffered in the stream never reaches the file.
        file->close();
        delete out;
        delete file;

        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        QVERIFY(bytes.endsWith(":05EFE100ABCDEF0123A0\n:00000001FF\n"));
        // One line feed per record: 1870 in all.
        QCOMPARE(bytes.count('\n'), 1870);
    }
};

QTEST_MAIN(TestControllerImage)
#include "tst_controllerimage.moc"
