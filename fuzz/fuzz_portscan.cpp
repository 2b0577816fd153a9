// The port scan's identification reply: arbitrary bytes answer the request on COM1. The scan
// never reads past its buffers and hands a port back only for a reply of the right shape.
#include "fuzzline.h"
#include "fuzzsetup.h"

#include "devicelink/portscan.h"

#include <cstring>

namespace {

const ScanProfile firstPortOnly = {1, "REZUDU", true, true};
const uint8_t request[8] = {0x33, 0x33, 0x00, 0x02, 0x10, 0x01, 0x00, 0x11};

// The reply as the scan reads it: three sync tries (a try that finds 0x33 reads a second byte),
// length 128, the 128 bytes and their checksum, the device id letters in place.
bool acceptable(const uint8_t *data, size_t size)
{
    size_t at = 0;
    bool synced = false;
    for (int tries = 0; tries < 3 && !synced; ++tries) {
        if (at < size && data[at++] == 0x33)
            synced = at < size && data[at++] == 0x33;
    }
    if (!synced || at + 132 > size || data[at] != 0x00 || data[at + 1] != 0x80)
        return false;
    const uint8_t *reply = data + at + 2;
    unsigned sum = 0;
    for (int i = 0; i < 128; ++i)
        sum += reply[i];
    return ((reply[128] << 8) | reply[129]) == (sum & 0xFFFF) && std::memcmp(reply + 12, "REZUDU", 6) == 0;
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceStdout();   // the scan's diagnostics
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 512)   // more than the scan ever reads
        size = 512;
    FuzzLine &l = fuzzLine();
    if (!l.plugIn())
        __builtin_trap();

    bool requested = false;
    l.startDevice([&] {
        uint8_t asked[sizeof request];
        requested = l.readRequest(asked, sizeof asked, 2000)
                    && std::memcmp(asked, request, sizeof request) == 0;
        if (requested)
            l.write(data, size);
        l.waitUntilReadThenHangUp(2000);
    });
    HANDLE port = INVALID_HANDLE_VALUE;
    const int result = findDeviceWith(firstPortOnly, &port);
    l.stopDevice();
    if (result == 0)
        CloseHandle(port);
    l.unplug();

    if (!requested || (result != 0 && result != -1))
        __builtin_trap();
    // A port is handed back only for a reply the scan's rules accept.
    if (result == 0 && !acceptable(data, size))
        __builtin_trap();
    return 0;
}
