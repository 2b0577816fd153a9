// MainWindow's frame shared by the updaters: the form is built and its button connected to
// on_startPB_clicked by name. Which form and which MainWindow comes from the target's include
// path and its .ui file.
#include "mainwindow.h"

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
