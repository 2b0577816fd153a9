#include "sensorupdate/mainwindow.h"

#include <QCoreApplication>

#include "ui_mainwindow.h"

// The set-up runs after every attempt, also when no controller was found or the user said No.
void MainWindow::on_startPB_clicked()
{
    ui->startPB->setEnabled(false);
    QCoreApplication::processEvents();
    updateSensorFirmware();
    reconfigureController();
    ui->startPB->setEnabled(true);
}
