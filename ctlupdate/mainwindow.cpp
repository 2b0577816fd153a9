#include "ctlupdate/mainwindow.h"

#include <QCoreApplication>

#include "ui_mainwindow.h"

// The disabled button is the only guard against a second run while the procedure processes
// events; the result is not used, the log says how the run went.
void MainWindow::on_startPB_clicked()
{
    ui->startPB->setEnabled(false);
    QCoreApplication::processEvents();
    updateControllerFirmware();
    ui->startPB->setEnabled(true);
}
