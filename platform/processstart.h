// Finds a program the way a Windows process start would: a bare name is looked for in the
// working directory first (as given, then with ".exe" when it has no extension), then on PATH.
#pragma once

#include <QString>

QString resolveProgram(const QString &program);
