// A pty playing the device on COM1, and the device link's side of it opened and set up as
// the port scan leaves it (115200 8N1, every time-out 25 ms).
#pragma once

#include <QTemporaryDir>

#include "platform/winserial.h"
#include "tests/platform/ptypair.h"

class LinkPort
{
public:
    bool open()
    {
        if (!m_dir.isValid())
            return false;
        qputenv("ZAV_COM_DIR", m_dir.path().toLocal8Bit());
        if (!pty.open(m_dir.path(), 1))
            return false;
        handle = CreateFileA("\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        DCB dcb = {};
        GetCommState(handle, &dcb);
        dcb.BaudRate = 115200;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        COMMTIMEOUTS t = {25, 25, 25, 25, 25};
        return SetCommState(handle, &dcb) && SetCommTimeouts(handle, &t);
    }

    ~LinkPort()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }

    PtyPair pty;
    HANDLE handle = INVALID_HANDLE_VALUE;

private:
    QTemporaryDir m_dir;
};
