// The other serial devices a PC may have: one that echoes, one that stays silent and
// one that sends noise (never a sync byte, never a frame).
#pragma once

#include "device.h"

#include <QTimer>

class EchoDevice : public Device
{
    Q_OBJECT
public:
    using Device::Device;
    QString kind() const override { return QStringLiteral("echo"); }

protected:
    void bytesArrived(const QByteArray &bytes) override { send(bytes); }
};

class SilentDevice : public Device
{
    Q_OBJECT
public:
    using Device::Device;
    QString kind() const override { return QStringLiteral("silent"); }
};

class NoiseDevice : public Device
{
    Q_OBJECT
public:
    NoiseDevice(const QString &comDir, int port, QObject *parent = nullptr);
    QString kind() const override { return QStringLiteral("noise"); }

private:
    void sendNoise();
    QTimer m_timer;
};
