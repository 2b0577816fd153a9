// What each controller product's updater must show on the roads that the two share, written
// out here as the user sees it. The end-to-end cases of e2e_products*.cpp are built once for
// ctlupdate and once for kelvoupdate (E2E_DOVEZ), and check against this table.
#pragma once

#include <QString>
#include <QStringList>

namespace e2e {

struct Expected {
    const char *title;            // window, progressBox and retry boxes
    const char *deviceId;         // of the product's controller
    const char *otherDeviceId;    // of the other product's controller, never taken
    int port;                     // where the runs put the controller (within the scan's reach)
    int lastPort;                 // the scan's reach
    int version;                  // newFirmwareVersion
    int storedRecords;            // of the built-in image
    const char *lastRecordAddress;
    const char *found;
    const char *read;             // %1: the controller's version
    const char *confirmation;     // %1: the controller's version
    const char *directConfirmation;
    const char *updated;
    const char *bootloaderAtStart;
    const char *hintCdcOrDfu;
    const char *hintCdc;
    const char *hintDfu;
    const char *discoveryRetry;
    const char *bootloaderRetry;
    const char *afterFlashTimeout;
    const char *clockFailure;
};

#ifdef E2E_DOVEZ
inline const Expected expected = {
    "Dovez Controller Firmware Update", "REVEDA", "REZUDU", 42, 50, 57, 2300, "8FB0",
    ">> Dovez Controller found.",
    ">> Read Dovez Controller information: Firmware v%1",
    "This will change your ZAV Dovez Controller Firmware from v%1 to v57.\nDo not disconnect during process.",
    "This will change your ZAV Dovez Controller Firmware from an unknown version to v57.\nDo not disconnect during process.",
    ">> Dovez Controller firmware updated to v57.",
    ">> Currently in Controller DFU mode",
    "       Plug in Dovez controller and/or install CDC or DFU USB driver.",
    "       Plug in Dovez controller and/or install CDC USB driver.",
    "       Plug in Dovez controller and/or install DFU USB driver.",
    "Plug in Dovez controller and/or install CDC/DFU USB driver.",
    "Plug in Dovez controller and/or install DFU USB driver.",
    ">> UC still functioning normally.",
    "Error: Could not set UC time.",
};
#else
inline const Expected expected = {
    "ZID Controller Firmware Update", "REZUDU", "REVEDA", 2, 19, 89, 1868, "74AE",
    ">> ZID Controller found.",
    ">> Read ZID Controller information: Firmware v%1",
    "This will change your ZAV ZID Controller Firmware from v%1 to v89.\nDo not disconnect during process.",
    "This will change your ZAV ZID Controller Firmware from an unknown version to v89.\nDo not disconnect during process.",
    ">> ZID Controller firmware updated to v89.",
    ">> Currently in Controller programming mode",
    "       Plug in ZID controller and/or install CDC or DFU USB driver.",
    "       Plug in ZID controller and/or install CDC USB driver.",
    "       Plug in ZID controller and/or install DFU USB driver.",
    "Plug in controller and/or install CDC/DFU USB driver.",
    "Plug in ZID controller and/or install DFU USB driver.",
    ">> Controller still functioning normally.",
    "Error: Could not set Controller time.",
};
#endif

inline QString title() { return QString::fromLatin1(expected.title); }
inline QString boxed(const QString &title) { return QLatin1Char('[') + title + QLatin1Char(']'); }
inline QString hidden() { return QStringLiteral("[hidden %1]").arg(title()); }

// The lines up to the confirmation for a controller that reports `version`.
inline QStringList foundAndReadAs(int version)
{
    return {QString::fromLatin1(expected.found), QString::fromLatin1(expected.read).arg(version),
            QStringLiteral("[CONFIRMATION]")};
}

}   // namespace e2e
