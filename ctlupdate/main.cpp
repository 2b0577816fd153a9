/*
 * Shows the updater's MainWindow and runs Qt's event loop until exit.
 */
#include <QApplication>

#include "ctlupdate/mainwindow.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    const int result = app.exec();
    return result;
}
