// A controller that never completes the erase: 150 waits of about a second, then -1.
#include <QtTest>

#include "erasewatch.h"
#include "recording/recording.h"
#include "tests/commandset/linkfixture.h"

class TestEraseSlow : public QObject
{
    Q_OBJECT

private slots:
    void silentController()
    {
        LinkFixture link;
        QVERIFY2(link.ready(), link.error());
        QVERIFY(link.sim().setMemoryErase(controllerPort, 0, "none"));
        EraseWatch watch;
        QCOMPARE(eraseMemoryModule(link.port()), -1);
        const qint64 took = watch.elapsed();
        // Each silent wait is 20 receive attempts of at least 50 ms: 150 waits, 150 s at least.
        QVERIFY2(took >= 150000, qPrintable(QString::number(took)));
        QCOMPARE(link.transcript(), QList<QByteArray>{frameOf(QByteArray::fromHex("2A08"))});
        QVERIFY(watch.boxGone());

        // The last text shown is the one set after the 149th wait, at least 149 s in. Before
        // it, 0 and one text after each earlier wait: 150 texts, however long each wait ran.
        const QList<int> seconds = watch.seconds();
        QVERIFY(!seconds.contains(-1));
        QCOMPARE(seconds.size(), 150);
        QVERIFY2(seconds.last() >= 149 && seconds.last() <= took / 1000,
                 qPrintable(watch.texts().last().text));
    }
};

QTEST_MAIN(TestEraseSlow)
#include "tst_erase_slow.moc"
