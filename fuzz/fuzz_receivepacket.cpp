// receivePacket on arbitrary bytes from the line: it never reads or writes past its Packet,
// returns one of its three results, and a frame it returns is one that was on the line.
#include "fuzzline.h"
#include "fuzzsetup.h"

#include "devicelink/packet.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The frame as it would have stood on the line, checksum bytes aside.
bool onTheLine(const Packet &p, const uint8_t *data, size_t size)
{
    std::vector<uint8_t> head = {0x33, 0x33, uint8_t((p.length + 1) >> 8), uint8_t(p.length + 1),
                                 p.dataCode};
    head.insert(head.end(), p.payload, p.payload + p.length);
    if (head.size() > size)
        return false;
    for (size_t i = 0; i + head.size() <= size; ++i)
        if (std::memcmp(data + i, head.data(), head.size()) == 0)
            return true;
    return false;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > FuzzLine::maxInput)
        size = FuzzLine::maxInput;
    FuzzLine &l = fuzzLine();
    HANDLE port = plugInCom1();
    if (!l.preload(data, size))
        __builtin_trap();

    l.startDevice([&l] { l.waitUntilReadThenHangUp(0); });
    auto packet = std::make_unique<Packet>();
    const int result = receivePacket(packet.get(), &port);
    l.stopDevice();
    CloseHandle(port);
    l.unplug();

    if (result != 0 && result != 1 && result != -1)
        __builtin_trap();
    if (result >= 0 && (packet->length > maxReceiveLength || !onTheLine(*packet, data, size)))
        __builtin_trap();
    return 0;
}
