// The updater's one window: a log, a start button, and the update procedure behind it.
#pragma once

#include <QMainWindow>
#include <QProcess>
#include <QString>
#include <QStringList>

class QTextStream;
class Ui_MainWindow;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow();

    // The update procedure: discovery to bootloader, then flash and set-up.
    bool updateControllerFirmware();
    int readFirmwareVersion();

    // dfu-programmer runs.
    bool modeQuery(QStringList &arguments, QString &output);
    // One run of the pattern: start, wait up to 30 s. True when the run finished (the process
    // object is then deleted and *exitCode set); false when it did not, and the object stays
    // with the window so its tool runs on.
    bool runTool(const QString &program, const QStringList &arguments,
                 QProcess::ProcessChannelMode channelMode, int *exitCode = nullptr);
    bool rebootController();

    void writeControllerImage(QTextStream *out, qint64 controllerId);

private slots:
    void on_startPB_clicked();

private:
    // Creates the run's process object with the window as parent and starts the tool.
    QProcess *startTool(const QString &program, const QStringList &arguments,
                        QProcess::ProcessChannelMode channelMode);

    Ui_MainWindow *ui;
};
