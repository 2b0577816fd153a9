/*
 * Checks a main window against the shared updater form with QtTest macros. It covers fixed size
 * and names, the layout-less central widget's direct children in order, and the log edit and start
 * button with their geometry, text, fonts and state. It also covers the absence of menu, status,
 * tool and dock bars, and exactly one private slot of the class's own. A failing QCOMPARE or
 * QVERIFY returns from this function, so later checks are skipped.
 */
#include "formcheck.h"

#include <QDockWidget>
#include <QFont>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

void checkUpdaterForm(const QMainWindow &w, const UpdaterForm &form)
{
    QCOMPARE(w.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(w.size(), QSize(401, 329));
    QCOMPARE(w.windowTitle(), form.title);

    QWidget *central = w.centralWidget();
    QVERIFY(central);
    QCOMPARE(central->objectName(), QStringLiteral("centralWidget"));
    QVERIFY(!central->layout());
    QStringList children;
    // Direct children only, in child order; widgets nested deeper are not listed.
    for (const QWidget *child : central->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        children << child->objectName();
    QCOMPARE(children, form.children);

    auto *pte = w.findChild<QPlainTextEdit *>(QStringLiteral("msgPTE"));
    QVERIFY(pte);
    QCOMPARE(pte->parentWidget(), central);
    QCOMPARE(pte->geometry(), form.log);
    QVERIFY(pte->toPlainText().isEmpty());
    QVERIFY(!pte->isReadOnly());
    QCOMPARE(pte->font(), QFont());

    auto *pb = w.findChild<QPushButton *>(QStringLiteral("startPB"));
    QVERIFY(pb);
    QCOMPARE(pb->geometry(), form.button);
    QCOMPARE(pb->text(), form.buttonText);
    QVERIFY(pb->isEnabled());
    QFont font;
    font.setPointSize(14);
    QCOMPARE(pb->font(), font);

    // Nothing beyond the central widget: asking menuBar()/statusBar() would create them.
    QVERIFY(!w.menuWidget());
    QVERIFY(!w.findChild<QMenuBar *>());
    QVERIFY(!w.findChild<QStatusBar *>());
    QVERIFY(!w.findChild<QToolBar *>());
    QVERIFY(!w.findChild<QDockWidget *>());

    // One slot of its own, private.
    const QMetaObject *mo = w.metaObject();
    // methodOffset is where this class's own methods begin, so the difference excludes inherited
    // ones: offset 40 and count 41 leave exactly 1.
    QCOMPARE(mo->methodCount() - mo->methodOffset(), 1);
    const QMetaMethod slot = mo->method(mo->methodOffset());
    QCOMPARE(slot.methodSignature(), QByteArray("on_startPB_clicked()"));
    QCOMPARE(slot.access(), QMetaMethod::Private);
}
