#include "ctlupdate/mainwindow.h"

#include <QCoreApplication>

#include "ui_mainwindow.h"

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_MainWindow)
{
    ui->setupUi(this);
}

MainWindow::~MainWindow()
{
    delete ui;
}

// The disabled button is the only guard against a second run while the procedure processes
// events; the result is not used, the log says how the run went.
void MainWindow::on_startPB_clicked()
{
    ui->startPB->setEnabled(false);
    QCoreApplication::processEvents();
    updateControllerFirmware();
    ui->startPB->setEnabled(true);
}
