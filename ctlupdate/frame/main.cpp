// The program frame shared by the updaters: each program's own MainWindow is found through its
// target's include path, so this file names no program.
#include <QApplication>

#include "mainwindow.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    const int result = app.exec();
    return result;
}
