// The set-up the fuzz targets share: a working directory, the line to COM1 and the port on it,
// the application and the environment the code under test expects.
#pragma once

#include "platform/winserial.h"

#include <QDir>
#include <QString>

class FuzzLine;

// A folder of the process's own, made at the first call; it stays for the whole run.
QString fuzzWorkDir();

// The code under test works in the current directory; the fuzzer's own paths may be relative,
// so the target stands in its folder only during one input.
struct InWorkDir {
    const QString back = QDir::currentPath();
    explicit InWorkDir(const QString &dir)
    {
        if (!QDir::setCurrent(dir))
            __builtin_trap();
    }
    ~InWorkDir() { QDir::setCurrent(back); }
};

// The process's one line (fuzzline.h), made at the first call.
FuzzLine &fuzzLine();

// A fresh pair on the line, and COM1 opened on it with the time-outs the port scan leaves.
HANDLE plugInCom1();

// An application for the code's dialogs, offscreen so that no display is needed.
void makeOffscreenApplication(int *argc, char ***argv);

// File names carry local time; without summer time every name reads back.
void useUtc();

// The code's diagnostics on standard output go nowhere; the fuzzer reports on standard error.
void silenceStdout();
