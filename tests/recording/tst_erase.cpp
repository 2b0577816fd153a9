// The memory-module erase against the simulated controller: how each completion ends it,
// the box it shows meanwhile, and a box that cannot be closed.
#include <QtTest>

#include "erasewatch.h"
#include "recording/recording.h"
#include "tests/commandset/linkfixture.h"

namespace {
const QByteArray eraseRequest = frameOf(QByteArray::fromHex("2A08"));
const QString boxText = QStringLiteral("Erasing entire memory module...\nTakes about 150 seconds.\nDon't interrupt.");
}

class TestErase : public QObject
{
    Q_OBJECT

private slots:
    void completion_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<int>("result");
        QTest::newRow("ACK in the first wait") << "ack" << 0 << 0;
        QTest::newRow("ACK in the third wait") << "ack" << 2500 << 0;
        QTest::newRow("another reply") << "wrong" << 0 << -1;
        QTest::newRow("an ACK with a bad checksum") << "badChecksum" << 0 << -1;
        QTest::newRow("another reply in the second wait") << "wrong" << 1500 << -1;
    }

    // The routine ends in the wait in which the reply arrives, with the box gone.
    void completion()
    {
        QFETCH(QString, reply);
        QFETCH(int, afterMs);
        QFETCH(int, result);
        LinkFixture link;
        QVERIFY2(link.ready(), link.error());
        QVERIFY(link.sim().setMemoryErase(controllerPort, afterMs, reply));

        EraseWatch watch;
        QCOMPARE(eraseMemoryModule(link.port()), result);
        const qint64 took = watch.elapsed();
        // The simulator's coarse timer may fire up to 5 % early.
        QVERIFY2(took >= afterMs * 9 / 10 && took < afterMs + 1000 + 4000, qPrintable(QString::number(took)));
        QCOMPARE(link.transcript(), QList<QByteArray>{eraseRequest});

        const QList<BoxDriver::Showing> shown = watch.driver().showings();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).title, QStringLiteral("Erase Memory Module"));
        QCOMPARE(shown.at(0).text, boxText);
        QCOMPARE(shown.at(0).informativeText, QStringLiteral("Time elapsed: 0 seconds"));
        QCOMPARE(shown.at(0).buttons, QStringList());
        QVERIFY(watch.parentless());
        QVERIFY(watch.boxGone());

        // One text per silent wait: 0 at first, then the whole seconds since the request.
        const QList<int> seconds = watch.seconds();
        QVERIFY(!seconds.isEmpty());
        QCOMPARE(seconds.first(), 0);
        for (int i = 1; i < seconds.size(); ++i) {
            QVERIFY2(seconds.at(i) >= 1 && seconds.at(i) > seconds.at(i - 1), qPrintable(watch.texts().at(i).text));
            QVERIFY(seconds.at(i) <= watch.texts().at(i).ms / 1000 + 1);
        }
        // Shown, then one more text after each silent wait. A silent wait lasts at least its
        // second, so a reply 2.5 s on comes after one or two of them: two on an idle machine,
        // one when the machine is so loaded that each wait runs long.
        if (afterMs == 2500) {
            QVERIFY2(seconds.size() == 2 || seconds.size() == 3, qPrintable(QString::number(seconds.size())));
            QVERIFY(qint64(seconds.size() - 1) * 1000 <= took);
        }
    }

    void sendFails()
    {
        HANDLE closed = INVALID_HANDLE_VALUE;
        EraseWatch watch;
        QCOMPARE(eraseMemoryModule(&closed), -1);
        QCOMPARE(watch.driver().showings().size(), 0);
        QVERIFY(watch.boxGone());
    }

    // A close request and Escape leave the box on screen; it goes only when the routine returns.
    void boxCannotBeClosed()
    {
        LinkFixture link;
        QVERIFY2(link.ready(), link.error());
        QVERIFY(link.sim().setMemoryErase(controllerPort, 3000, "ack"));
        EraseWatch watch(true);
        QCOMPARE(eraseMemoryModule(link.port()), 0);
        QVERIFY(watch.closeTried());
        QVERIFY(watch.shownAfterClose());
        QVERIFY2(watch.texts().size() >= 2, "the box did not stay through the waits");
        QCOMPARE(watch.driver().showings().size(), 1);
        QVERIFY(watch.boxGone());
    }
};

QTEST_MAIN(TestErase)
#include "tst_erase.moc"
