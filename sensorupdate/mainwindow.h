// The sensor updater's one window: a log, a start button, the sensor update through the
// controller and the controller's set-up after it.
#pragma once

#include <QMainWindow>

#include "platform/winserial.h"
#include "sensorupdate/hexblockreader.h"

class QTextStream;
class Ui_MainWindow;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow();

    // One attempt to reprogram the sensor: true only when every page was acknowledged, every
    // block verified and the exit from programming mode acknowledged.
    bool updateSensorFirmware();
    /// @return 0 the exit was acknowledged, -1 otherwise
    int exitProgrammingMode(HANDLE *port);
    // Puts the controller back into its working set-up; silent.
    void reconfigureController();

    // The built-in sensor image with the sensor's identity record, each line ended and flushed.
    void writeSensorImage(QTextStream *out, qint64 sensorId);
    // The next half page: entry k holds word k (highBytes the odd-address byte). The reader
    // itself keeps to hexblockreader.cpp, apart from the window.
    /// @return the words stored from data records, 0 to 64
    int readHexBlock(QTextStream *in, unsigned char highBytes[64], unsigned char lowBytes[64])
    {
        return ::readHexBlock(in, highBytes, lowBytes);
    }

private slots:
    void on_startPB_clicked();

private:
    Ui_MainWindow *ui;
};
