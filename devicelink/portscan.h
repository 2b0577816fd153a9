// Finds the controller on the serial ports and hands back its open port.
#pragma once

#include "platform/winserial.h"

// What differs between the products' scans.
struct ScanProfile {
    int lastPort;              // ports 1..lastPort, ascending
    const char *deviceId;      // six letters at status bytes 11..16
    bool reportOpenAndState;   // print the "Couldn't open" / "Couldn't get state" lines
    bool reportFound;          // print the "... found on COM%d" line
};

extern const ScanProfile zidScanProfile;   // COM1..COM19, "REZUDU"

int findDeviceWith(const ScanProfile &profile, HANDLE *port);
int findDevice(HANDLE *port);
