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

extern const ScanProfile zidScanProfile;     // COM1..COM19, "REZUDU", every line
extern const ScanProfile dovezScanProfile;   // COM1..COM50, "REVEDA", only the failures of an open port

int findDeviceWith(const ScanProfile &profile, HANDLE *port);

// The scan of the program's own product: the device link is built once per profile
// (devicelink with zidScanProfile, devicelink_dovez with dovezScanProfile; see
// devicelink/CMakeLists.txt), so every caller of findDevice in a program reaches the same scan.
/// @return 0 with the open port in *port, -1 when no port identified the product's controller
int findDevice(HANDLE *port);
