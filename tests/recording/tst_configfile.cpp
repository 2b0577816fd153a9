// The configuration file "dozi_viv.txt": lookups, rewrites, and a rewrite that cannot be
// written whole leaving the old file.
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "asnobody.h"
#include "recording/configfile.h"
#include "workdir.h"

namespace {

// A relative name: initTestCase makes the temporary directory current, so every lookup and rewrite
// works there.
const char fileName[] = "dozi_viv.txt";

// Creates or truncates the file with exactly these bytes; a failed open or short write fails the
// running test.
void writeFile(const QByteArray &content)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// The file's bytes; a null array when there is no file.
QByteArray fileContent()
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    // An existing empty file becomes an empty non-null array, so it stays apart from the null
    // returned for a missing file.
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

} // namespace

class TestConfigFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The directory current before the suite, put back by cleanupTestCase.
    QString m_previous;

private slots:
    void initTestCase()
    {
        // With ZAV_EXPECT_DECIMAL_COMMA set, the run fails at once unless the default locale uses
        // a comma as decimal point.
        if (qEnvironmentVariableIsSet("ZAV_EXPECT_DECIMAL_COMMA"))
            QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
        QVERIFY(m_dir.isValid());
        m_previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    void cleanupTestCase() { QDir::setCurrent(m_previous); }

    // Each row starts with no file; a null file column then leaves it absent.
    void init() { QFile::remove(fileName); }

    void read_data()
    {
        QTest::addColumn<QByteArray>("file");   // null: no file
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");     // null: not found

        QTest::newRow("no file") << QByteArray() << "a" << QString();
        QTest::newRow("key, space, value") << QByteArray("gain 12\n") << "gain" << "12";
        QTest::newRow("case-sensitive") << QByteArray("gain 12\n") << "Gain" << QString();
        QTest::newRow("whole word only") << QByteArray("gains 12\n") << "gain" << QString();
        QTest::newRow("only the first word of a value")
            << QByteArray("x\ttwo words\n") << "x" << "two";
        QTest::newRow("the first line with the key") << QByteArray("k 1\nk 2\n") << "k" << "1";
        // A line of only the key, even with trailing blanks, ends the search with a null result;
        // the later k 5 is never reached.
        QTest::newRow("the key alone stops the search")
            << QByteArray("k\nk 5\n") << "k" << QString();
        QTest::newRow("key with trailing blanks alone") << QByteArray("k  \t\nk 5\n") << "k"
                                                        << QString();
        QTest::newRow("leading spaces") << QByteArray("   gain 12\n") << "gain" << "12";
        QTest::newRow("tabs and spaces mixed") << QByteArray("\t gain \t\t12  extra\n") << "gain"
                                               << "12";
        QTest::newRow("empty lines skipped") << QByteArray("\n\na 1\n\nb 2\n") << "b" << "2";
        QTest::newRow("CR LF line ends") << QByteArray("a 1\r\nb 2\r\n") << "b" << "2";
        QTest::newRow("no line end at the end") << QByteArray("a 1\nb 2") << "b" << "2";
        QTest::newRow("missing key") << QByteArray("a 1\n") << "b" << QString();
        QTest::newRow("empty file") << QByteArray("") << "a" << QString();
        QTest::newRow("non-ASCII key and value (UTF-8)")
            << QByteArray("Gr\xC3\xB6\xC3\x9F" "e 5,5\xE2\x82\xAC\n") << QStringLiteral("Größe")
            << QStringLiteral("5,5€");
    }

    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // A null file column means no file is created, which reads as not found.
        if (!file.isNull())
            writeFile(file);
        const QString got = readConfigValue(key);
        QCOMPARE(got, value);
        // QString equality treats null and empty alike, so this separately checks that not found
        // gives a null string.
        QCOMPARE(got.isNull(), value.isNull());
        // Reading must leave the file as it was, and must not create one.
        QCOMPARE(fileContent(), file);
    }

    void write_data()
    {
        // Rows expect 0 when the file exists and -1 without one; a rewritten or appended line is
        // key, tab, value, untouched lines keep their text, and line ends come back as LF.
        QTest::addColumn<QByteArray>("file");   // null: no file
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("after");  // null: no file

        QTest::newRow("no file: not created") << QByteArray() << "a" << "1" << -1 << QByteArray();
        QTest::newRow("empty file") << QByteArray("") << "a" << "1" << 0 << QByteArray("a\t1\n");
        QTest::newRow("replaces the line") << QByteArray("gain 12\n") << "gain" << "15" << 0
                                           << QByteArray("gain\t15\n");
        QTest::newRow("case-sensitive: appends") << QByteArray("gain 12\n") << "Gain" << "15" << 0
                                                 << QByteArray("gain 12\nGain\t15\n");
        QTest::newRow("value with a space, whole")
            << QByteArray("") << "x" << "two words" << 0 << QByteArray("x\ttwo words\n");
        // Empty lines are dropped on rewrite, while a line of only spaces is kept, as the
        // whitespace-only row expects.
        QTest::newRow("blank lines dropped")
            << QByteArray("a 1\n\n\nb 2\n\n") << "c" << "3" << 0 << QByteArray("a 1\nb 2\nc\t3\n");
        QTest::newRow("only the first of two lines")
            << QByteArray("k 1\nk 2\n") << "k" << "9" << 0 << QByteArray("k\t9\nk 2\n");
        QTest::newRow("the key alone is replaced")
            << QByteArray("k\nk 5\n") << "k" << "7" << 0 << QByteArray("k\t7\nk 5\n");
        QTest::newRow("leading spaces go with the line")
            << QByteArray("a 1\n   gain 12\nb 2\n") << "gain" << "3" << 0
            << QByteArray("a 1\ngain\t3\nb 2\n");
        QTest::newRow("whitespace-only line stays")
            << QByteArray("a 1\n   \nb 2\n") << "b" << "3" << 0 << QByteArray("a 1\n   \nb\t3\n");
        QTest::newRow("CR LF read, LF written")
            << QByteArray("a 1\r\nb 2\r\n") << "a" << "0" << 0 << QByteArray("a\t0\nb 2\n");
        QTest::newRow("other lines keep their text")
            << QByteArray("a  1   rest\nb\t2\n") << "b" << "3" << 0
            << QByteArray("a  1   rest\nb\t3\n");
        QTest::newRow("non-ASCII (UTF-8)") << QByteArray("") << QStringLiteral("Größe")
                                           << QStringLiteral("5,5€") << 0
                                           << QByteArray("Gr\xC3\xB6\xC3\x9F" "e\t5,5\xE2\x82\xAC\n");
    }

    void write()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, result);
        QFETCH(QByteArray, after);
        if (!file.isNull())
            writeFile(file);
        QCOMPARE(writeConfigValue(key, value), result);
        QCOMPARE(fileContent(), after);
        // Hidden files are listed too, so a leftover temporary file beside the config file fails
        // the row; with no file, nothing may be created.
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden),
                 after.isNull() ? QStringList() : QStringList{fileName});
    }

    void writtenValueReadBack()
    {
        writeFile("a 1\n");
        QCOMPARE(writeConfigValue("b", "two words"), 0);
        // Reading takes only the first word, so the value written with a space reads back as two.
        QCOMPARE(readConfigValue("b"), QStringLiteral("two"));
        QCOMPARE(readConfigValue("a"), QStringLiteral("1"));
    }

    // The new file replaces the old one with its permission bits.
    void permissionsKept()
    {
        writeFile("a 1\n");
        QVERIFY(::chmod(fileName, 0640) == 0);
        QCOMPARE(writeConfigValue("a", "2"), 0);
        struct stat st;
        QVERIFY(::stat(fileName, &st) == 0);
        // 07777 keeps the permission bits with setuid, setgid and sticky, so all of them must
        // match 0640.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(fileContent(), QByteArray("a\t2\n"));
    }

    // Permissions as an ordinary user meets them (the call runs as nobody): a directory the
    // user may not write still lets a writable file be rewritten, in place; a writable one gets
    // the new file put in the old one's place whole.
    void permissionsOfAUser_data()
    {
        QTest::addColumn<int>("directoryMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("replaced");   // a new file in the old one's place
        // 0555 lets nobody read the directory but not create or rename entries in it; 0644 leaves
        // the root-written file read-only to nobody.
        QTest::newRow("read-only directory, writable file: in place") << 0555 << 0666 << 0 << false;
        QTest::newRow("writable directory: replaced whole") << 0777 << 0666 << 0 << true;
        QTest::newRow("read-only directory and file") << 0555 << 0644 << -1 << false;
        QTest::newRow("read-only file in a writable directory") << 0777 << 0644 << -1 << false;
    }
    void permissionsOfAUser()
    {
        QFETCH(int, directoryMode);
        QFETCH(int, fileMode);
        QFETCH(int, result);
        QFETCH(bool, replaced);
        WorkDir work;
        QVERIFY(work.ok());
        const QByteArray old("gain 12\n\nb 2\n");
        writeFile(old);
        QVERIFY(::chmod(fileName, mode_t(fileMode)) == 0);
        QVERIFY(::chmod(".", mode_t(directoryMode)) == 0);
        // The inode before, set against the one after, tells an in-place rewrite (same inode) from
        // a file renamed into place (new inode).
        const ino_t before = inodeOf(fileName);

        // The call runs in a child as nobody, so the modes set above apply; root would pass them.
        const int written = asNobody([] { return writeConfigValue("gain", "15"); });
        // Keeps a failure to become nobody apart from the -1 of a refused write.
        QVERIFY2(written != notRunAsNobody, "the call did not run as nobody");
        QCOMPARE(written, result);
        // On success the blank line is dropped with the rewrite; on failure the old bytes stay.
        QCOMPARE(fileContent(), result == 0 ? QByteArray("gain\t15\nb 2\n") : old);
        QCOMPARE(inodeOf(fileName) != before, replaced);
        // System files are listed as well, so nothing of any kind may be left beside the file.
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{fileName});
    }

    // A rewrite that cannot be written whole: -1, and the old file as it was, nothing beside it.
    // A file-size limit makes the disk "full" for this process, which stops root as well.
    void failedWriteKeepsOldFile()
    {
        const QByteArray old("alpha 1\nbeta 2\ngamma 3\n");
        writeFile(old);
        struct rlimit saved;
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process;
        // ignored, the write fails instead.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // 8 bytes is less than the 23-byte old file, so the grown content cannot be written whole,
        // while reading the old file is unaffected.
        small.rlim_cur = 8;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        const int result = writeConfigValue("delta", "4");
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(result, -1);
        QCOMPARE(fileContent(), old);
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{fileName});
    }
};

// Runs the suite with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
