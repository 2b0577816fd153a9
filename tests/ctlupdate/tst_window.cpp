// The window: its form as built, the slot bound by name, and the button guarding the run.
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "ctlupdate/mainwindow.h"
#include "e2e_products.h"
#include "tests/common/formcheck.h"
#include "toolscript.h"

class TestWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir *dir = nullptr;

    static QPlainTextEdit *log(MainWindow &w) { return w.findChild<QPlainTextEdit *>("msgPTE"); }
    static QPushButton *button(MainWindow &w) { return w.findChild<QPushButton *>("startPB"); }
    static QStringList lines(MainWindow &w) { return log(w)->toPlainText().split(QLatin1Char('\n')); }

private slots:
    // Each case runs in a fresh working directory with an empty COM folder, so no real port
    // and no other test is reached.
    void init()
    {
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("com")));
        qputenv("ZAV_COM_DIR", QDir(dir->path()).filePath(QStringLiteral("com")).toLocal8Bit());
        QVERIFY(QDir::setCurrent(dir->path()));
    }
    void cleanup()
    {
        QDir::setCurrent(QDir::tempPath());
        delete dir;
        dir = nullptr;
    }

    void formAsBuilt()
    {
        MainWindow w;
        checkUpdaterForm(w, {QString::fromLatin1(e2e::expected.title), {"msgPTE", "startPB"},
                             QRect(20, 20, 361, 211), QRect(30, 250, 341, 61),
                             QStringLiteral("Start Update\n<Existing tags/pairings will be lost.>")});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(w.metaObject()->className(), "MainWindow");
        // Nothing else in the meta-object.
        const QMetaObject *mo = w.metaObject();
        QCOMPARE(mo->propertyCount(), mo->propertyOffset());
        QCOMPARE(mo->enumeratorCount(), mo->enumeratorOffset());
    }

    void resizeMovesNothing_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("larger") << QSize(800, 600);
        QTest::newRow("smaller") << QSize(200, 150);
    }
    void resizeMovesNothing()
    {
        QFETCH(QSize, size);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.resize(size);
        QTRY_COMPARE(w.size(), size);
        QCOMPARE(log(w)->geometry(), QRect(20, 20, 361, 211));
        QCOMPARE(button(w)->geometry(), QRect(30, 250, 341, 61));
    }

    // The slot is bound by name alone: only a child called exactly "startPB" starts a run.
    void connectedByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("runs");
        QTest::newRow("startPB") << "startPB" << true;
        QTest::newRow("startPb") << "startPb" << false;
        QTest::newRow("startPB1") << "startPB1" << false;
        QTest::newRow("startButton") << "startButton" << false;
    }
    void connectedByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, runs);
        MainWindow w;
        // Take the form's button out of the game, then bind by name once more.
        QObject::disconnect(button(w), nullptr, &w, nullptr);
        button(w)->setObjectName(QStringLiteral("formButton"));
        QPushButton *other = new QPushButton(w.centralWidget());
        other->setObjectName(name);
        QMetaObject::connectSlotsByName(&w);
        other->click();
        // Without dfu-programmer.exe a run ends at once with its two lines.
        QCOMPARE(log(w)->toPlainText().isEmpty(), !runs);
    }

    // With no tool in the working directory: one press, one run, lines below the old ones.
    void pressesAppend()
    {
        MainWindow w;
        w.show();
        QTest::mouseClick(button(w), Qt::LeftButton);
        QCOMPARE(lines(w), QStringList({"Error: dfu-programmer.exe needed for update",
                                        ">> Update not performed. Process terminated."}));
        QVERIFY(button(w)->isEnabled());
        QTest::mouseClick(button(w), Qt::LeftButton);
        QCOMPARE(lines(w), QStringList({"Error: dfu-programmer.exe needed for update",
                                        ">> Update not performed. Process terminated.",
                                        "Error: dfu-programmer.exe needed for update",
                                        ">> Update not performed. Process terminated."}));
    }

    // A run held in its discovery retry box: the button is disabled, a click on it starts
    // nothing, and the button comes back once the box is left.
    void buttonGuardsRun()
    {
        QVERIFY(writeToolScript(dir->path(), "exit 1"));   // no bootloader, no controller
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        bool sawBox = false;
        bool disabledDuringRun = false;
        int linesDuringRun = -1;
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, this, [&]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || sawBox)
                return;
            sawBox = true;
            disabledDuringRun = !button(w)->isEnabled();
            QTest::mouseClick(button(w), Qt::LeftButton);
            QCoreApplication::processEvents();
            linesDuringRun = lines(w).size();
            QAbstractButton *cancel = box->button(QMessageBox::Cancel);
            if (cancel)
                cancel->click();
            else
                box->reject();
        });
        poll.start();
        QTest::mouseClick(button(w), Qt::LeftButton);
        poll.stop();

        QVERIFY(sawBox);
        QVERIFY(disabledDuringRun);
        QCOMPARE(linesDuringRun, 2);
        QVERIFY(button(w)->isEnabled());
        QCOMPARE(lines(w), QStringList({"Error: Could not find Controller (1).",
                                        e2e::expected.hintCdcOrDfu,
                                        ">> Update not performed. Process terminated."}));
        QCOMPARE(recordedRuns(dir->path()), QStringList({"[atxmega64a3u][get][]"}));
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
