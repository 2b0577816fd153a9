// The form every updater's window is built from: a fixed-size main window whose central widget
// holds the log ("msgPTE") and the start button ("startPB") at fixed places, no layout, nothing
// around it, and one private slot bound by name.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QMainWindow;

struct UpdaterForm {
    QString title;
    QStringList children;   // the central widget's direct children by name, in creation order
    QRect log;
    QRect button;
    QString buttonText;
};

// Checks `w` against `form` with QCOMPARE/QVERIFY; the caller returns on
// QTest::currentTestFailed().
void checkUpdaterForm(const QMainWindow &w, const UpdaterForm &form);
