/*
 * Process-wide helpers that the fuzz targets call before and during each input. The work folder
 * and the line are created on first use, kept on the heap and never deleted, so they last the
 * whole run. plugInCom1 makes a fresh pair and opens COM1 on it exclusively through the serial
 * layer.
 */
#include "fuzzsetup.h"

#include "fuzzline.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

QString fuzzWorkDir()
{
    // Traps when the temporary folder cannot be made.
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir;
        if (!d->isValid())
            __builtin_trap();
        return d;
    }();
    return dir->path();
}

FuzzLine &fuzzLine()
{
    static FuzzLine *line = new FuzzLine;
    return *line;
}

HANDLE plugInCom1()
{
    if (!fuzzLine().plugIn())
        __builtin_trap();
    // Share mode 0 asks the serial layer for an exclusive open.
    HANDLE port = CreateFileA("\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        __builtin_trap();
    // All five fields are 25: read interval, multiplier and constant, then write multiplier and
    // constant; a 4-byte read therefore has 25*4+25 = 125 ms in all.
    COMMTIMEOUTS timeouts = {25, 25, 25, 25, 25};
    SetCommTimeouts(port, &timeouts);
    return port;
}

void makeOffscreenApplication(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QApplication(*argc, *argv);
}

void useUtc()
{
    setenv("TZ", "UTC", 1);
}

void silenceStdout()
{
    std::fflush(stdout);
    // When /dev/null cannot be opened, stdout stays as it was.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}
