/*
 * Searches COM ports for the controller. Each port from COM1 to the profile's lastPort is opened
 * exclusively, set to 115200 baud 8N1 with 25 ms timeouts, sent the fixed identification request
 * one byte at a time, and read back one byte at a time. The reply must carry frame length 128, a
 * matching checksum and the profile's six-letter device id. The first port that passes is handed
 * to the caller still open; every other port is closed. The build picks the profile through
 * ZAV_SCAN_PROFILE.
 */
#include "devicelink/portscan.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// ZID scans COM1 to COM19 and prints both optional kinds of line; Dovez scans COM1 to COM50 and
// prints neither.
const ScanProfile zidScanProfile = {19, "REZUDU", true, true};
const ScanProfile dovezScanProfile = {50, "REVEDA", false, false};

#ifndef ZAV_SCAN_PROFILE
#define ZAV_SCAN_PROFILE zidScanProfile
#endif

namespace {

constexpr uint8_t syncByte = 0x33;
constexpr int replyLength = 128;   // dataCode and the 127 status bytes
constexpr int deviceIdAt = 12;     // status bytes 11..16 behind the dataCode
// Used for every read and write timeout. A one-byte read therefore waits at most 25 + 25 × 1 = 50
// ms.
constexpr DWORD timeoutMs = 25;

// The identification request: dataCode 0x10, payload [0x01].
const uint8_t request[8] = {0x33, 0x33, 0x00, 0x02, 0x10, 0x01, 0x00, 0x11};
// One message per request byte, indexed by its position. Bytes 6 and 7 are the two halves of the
// checksum and share a text.
const char *const requestFailures[8] = {
    "Couldn't put 1st sync byte in COM%d\n",   "Couldn't put 2nd sync byte in COM%d\n",
    "Couldn't put length high byte in COM%d\n", "Couldn't put length low byte in COM%d\n",
    "Couldn't put dataCode byte in COM%d\n",   "Couldn't put payload[0] byte in COM%d\n",
    "Couldn't put checksum byte in COM%d\n",   "Couldn't put checksum byte in COM%d\n",
};

// One diagnostic line. Flushed at once so that it survives whatever follows.
__attribute__((format(printf, 1, 2))) void report(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

// One byte per read, so a failure names the byte. The count is 0 or 1.
bool readByte(HANDLE port, uint8_t *byte, DWORD *got)
{
    *got = 0;
    // A timed-out read still returns success, with got left at 0, so callers must also check the
    // count.
    return ReadFile(port, byte, 1, got, nullptr) != 0;
}

bool byteArrives(HANDLE port, uint8_t *byte)
{
    DWORD got;
    return readByte(port, byte, &got) && got == 1;
}

// Configures an open port, asks it for its status and checks the reply. On failure the
// line to print goes into `failure` (empty when the profile prints none).
bool identify(HANDLE port, int n, const ScanProfile &profile, char *failure, size_t size)
{
    const DWORD purgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
    ClearCommError(port, nullptr, nullptr);
    // Drops stale errors and buffered bytes before the port is configured.
    PurgeComm(port, purgeAll);

    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) {
        if (profile.reportOpenAndState)
            snprintf(failure, size, "Couldn't get COM%d state\n", n);
        return false;
    }
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!SetCommState(port, &dcb)) {
        snprintf(failure, size, "Couldn't set COM%d state\n", n);
        return false;
    }

    COMMTIMEOUTS timeouts = {};
    if (!GetCommTimeouts(port, &timeouts)) {
        snprintf(failure, size, "Couldn't get COM%d timeouts\n", n);
        return false;
    }
    timeouts.ReadIntervalTimeout = timeoutMs;
    timeouts.ReadTotalTimeoutMultiplier = timeoutMs;
    timeouts.ReadTotalTimeoutConstant = timeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = timeoutMs;
    timeouts.WriteTotalTimeoutConstant = timeoutMs;
    if (!SetCommTimeouts(port, &timeouts)) {
        snprintf(failure, size, "Couldn't set COM%d timeouts\n", n);
        return false;
    }
    // Purges again, discarding anything that arrived while the port was being configured.
    PurgeComm(port, purgeAll);

    for (int i = 0; i < 8; ++i) {
        DWORD written;
        if (!WriteFile(port, &request[i], 1, &written, nullptr)) {
            snprintf(failure, size, requestFailures[i], n);
            return false;
        }
    }

    bool synced = false;
    // Up to three tries. Each try reads one byte and, only if it is 0x33, a second one. For
    // example, 00 then 33 33 syncs on the second try, while 33 00 uses up a whole try.
    for (int tries = 0; tries < 3 && !synced; ++tries) {
        uint8_t byte;
        if (byteArrives(port, &byte) && byte == syncByte)
            synced = byteArrives(port, &byte) && byte == syncByte;
    }
    if (!synced) {
        snprintf(failure, size, "Couldn't get sync bytes in COM%d\n", n);
        return false;
    }

    uint8_t high, low = 0;
    if (!byteArrives(port, &high)) {
        snprintf(failure, size, "Couldn't get length high byte in COM%d\n", n);
        return false;
    }
    DWORD got;
    if (!readByte(port, &low, &got)) {
        snprintf(failure, size, "Couldn't get length low byte in COM%d\n", n);
        return false;
    }
    // A low-byte read that delivers nothing counts as a low byte of 0 in the Length printed.
    if (got != 1)
        low = 0;
    const int length = high * 256 + low;
    if (got != 1 || length != replyLength) {
        snprintf(failure, size, "Packet length not right in COM%d, Length %d\n", n, length);
        return false;
    }

    uint8_t reply[replyLength];
    uint16_t sum = 0;
    for (int i = 0; i < replyLength; ++i) {
        if (!byteArrives(port, &reply[i])) {
            snprintf(failure, size, "Didn't get all data in payload in COM%d\n", n);
            return false;
        }
        sum += reply[i];
    }

    uint8_t checksumHigh, checksumLow;
    if (!byteArrives(port, &checksumHigh)) {
        snprintf(failure, size, "Didn't get checksum high byte in COM%d\n", n);
        return false;
    }
    if (!byteArrives(port, &checksumLow)) {
        snprintf(failure, size, "Didn't get checksum low byte in COM%d\n", n);
        return false;
    }
    // The reply's dataCode and its 127 status bytes add up to at most 128 × 255 = 32640, so the
    // uint16_t sum never wraps.
    if (checksumHigh * 256 + checksumLow != sum) {
        snprintf(failure, size, "Checksum didn't match in COM%d\n", n);
        return false;
    }

    // Exactly six bytes are compared, with no terminator involved.
    if (std::memcmp(reply + deviceIdAt, profile.deviceId, 6) != 0) {
        snprintf(failure, size, "Device not %s in COM%d\n", profile.deviceId, n);
        return false;
    }
    return true;
}

} // namespace

int findDeviceWith(const ScanProfile &profile, HANDLE *port)
{
    for (int n = 1; n <= profile.lastPort; ++n) {
        char name[32];
        snprintf(name, sizeof name, "\\\\.\\COM%d", n);
        HANDLE candidate = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       0, nullptr);
        if (candidate == INVALID_HANDLE_VALUE) {
            if (profile.reportOpenAndState)
                report("Couldn't open COM%d\n", n);
            continue;
        }

        char failure[96] = "";
        if (!identify(candidate, n, profile, failure, sizeof failure)) {
            CloseHandle(candidate);
            if (failure[0])
                report("%s", failure);
            continue;
        }
        if (profile.reportFound)
            report("%s found on COM%d\n", profile.deviceId, n);
        *port = candidate;
        // The handle stays open for the caller, who must release it with closeDevice. On -1, *port
        // is left as it was.
        return 0;
    }
    return -1;
}

int findDevice(HANDLE *port)
{
    return findDeviceWith(ZAV_SCAN_PROFILE, port);
}
