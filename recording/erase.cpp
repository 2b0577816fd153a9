#include "recording/erase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMessageBox>

#include "devicelink/commands.h"

namespace {
constexpr int waits = 150;
}

int eraseMemoryModule(HANDLE *port)
{
    QMessageBox box;
    const QDateTime start = QDateTime::currentDateTime();
    if (startMemoryErase(port) != 0)
        return -1;

    box.setWindowTitle(QStringLiteral("Erase Memory Module"));
    box.setText(QStringLiteral("Erasing entire memory module...\nTakes about 150 seconds.\nDon't interrupt."));
    box.setInformativeText(QStringLiteral("Time elapsed: 0 seconds"));
    // Set explicitly, even to none, so that no OK button is added; without a button the box
    // ignores close requests.
    box.setStandardButtons(QMessageBox::NoButton);
    box.show();

    // The count of waits bounds the erase; the clock is only shown.
    for (int i = 0; i < waits; ++i) {
        QCoreApplication::processEvents();
        const int result = waitForAck(port);
        if (result == 0)
            return 0;
        if (result == -1)
            return -1;
        const qint64 seconds =
            (QDateTime::currentDateTime().toMSecsSinceEpoch() - start.toMSecsSinceEpoch()) / 1000;
        box.setInformativeText(QStringLiteral("Time elapsed: %1 seconds").arg(qlonglong(seconds)));
    }
    return -1;
}
