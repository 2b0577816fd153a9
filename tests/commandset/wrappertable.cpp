/*
 * Builds one table that names each device wrapper with the exact request it should send and an
 * answer it should accept, so the test files can drive all wrappers through a single loop. Each
 * row either passes its wrapper directly or wraps it in a lambda, so every call has the shape
 * int(HANDLE *, Packet *), and wrappers that take arguments get fixed values baked in. Tests refer
 * to rows by their index in the list, as the silent-controller test does through its data rows.
 * Send-only rows carry no answer, Ack rows expect code 0x40 with an empty payload, and Query rows
 * carry the code and bytes a reply must have.
 */
#include "wrappertable.h"

namespace {

// Gives answer payloads of a known length made of one repeated byte, so a test can compare what a
// query hands back.
QByteArray filled(int size, char value) { return QByteArray(size, value); }

// Each argument of setDeviceTime goes out as its low byte: 0x1FF becomes ff, 0x100 becomes 00, -1
// becomes ff and 0x2AB becomes ab, which gives the row's 200fff0012ff34ab.
const int timeArgs[6] = {0x1FF, 0x100, 0x12, -1, 0x34, 0x2AB};

// Only the low 16 bits of each value go out, high byte first.
const int values14_06[cmd14_06Values] = {0x1234, -1, 0x12345, 0, 1, 0x100, 0x7FFF, 0x8000, 0xFF, -0x10000};

} // namespace

// The list is a function-local static, built on the first call and kept for the life of the
// program, so the returned reference and the row indices stay valid between a test's data function
// and its body.
const QList<WrapperCase> &wrapperCases()
{
    using W = WrapperCase;
    // Where a wrapper takes a wider value, its request shows only the bytes kept: cmd20_09 with
    // 0x1FE sends fe, setZigbeeChannel with 0x1A5 sends a5, cmd20_04 with -1 sends ff, and
    // cmd14_06 sends 0x12345 as 2345 and -0x10000 as 0000. cmd20_11 and cmd20_11Checked share the
    // request 2011, and query10_00 is a query whose accepted answer is 0x40 with no payload.
    static const QList<WrapperCase> cases = {
        {"sendCmd18", W::SendOnly, [](HANDLE *p, Packet *) { return sendCmd18(p); }, "18", 0, {}},
        {"sendCmd13", W::SendOnly, [](HANDLE *p, Packet *) { return sendCmd13(p); }, "13", 0, {}},
        {"startMemoryErase", W::SendOnly, [](HANDLE *p, Packet *) { return startMemoryErase(p); }, "2a08", 0, {}},
        {"query20_24", W::Query, query20_24, "2024", 0x20, QByteArray::fromHex("25")},
        {"cmd20_0C", W::Ack, [](HANDLE *p, Packet *) { return cmd20_0C(p); }, "200c", 0x40, {}},
        {"cmd20_0B", W::Ack, [](HANDLE *p, Packet *) { return cmd20_0B(p); }, "200b", 0x40, {}},
        {"cmd20_23", W::Ack, [](HANDLE *p, Packet *) { return cmd20_23(p); }, "2023", 0x40, {}},
        {"cmd20_22", W::Ack, [](HANDLE *p, Packet *) { return cmd20_22(p); }, "2022", 0x40, {}},
        {"cmd20_21", W::Ack, [](HANDLE *p, Packet *) { return cmd20_21(p); }, "2021", 0x40, {}},
        {"cmd20_20", W::Ack, [](HANDLE *p, Packet *) { return cmd20_20(p); }, "2020", 0x40, {}},
        {"readMemoryBlock 7", W::Query, [](HANDLE *p, Packet *k) { return readMemoryBlock(p, 7, k); },
         "2a00000005", 0x2A, QByteArray::fromHex("02") + filled(40, '\x5a')},
        {"readMemoryBlock 0x4FFFF", W::Query, [](HANDLE *p, Packet *k) { return readMemoryBlock(p, 0x4FFFF, k); },
         "2a0004fffb", 0x2A, QByteArray::fromHex("02")},
        {"eraseEvents", W::Ack, [](HANDLE *p, Packet *) { return eraseEvents(p); }, "102f", 0x40, {}},
        {"readTagList", W::Query, readTagList, "1020", 0x10, QByteArray::fromHex("21000102")},
        {"query10_10", W::Query, query10_10, "1010", 0x10, QByteArray::fromHex("0102ff")},
        {"query10_00", W::Query, query10_00, "1000", 0x40, {}},
        {"erasePairedSensor", W::Ack, [](HANDLE *p, Packet *) { return erasePairedSensor(p, 7); }, "200a07", 0x40, {}},
        {"cmd20_09", W::Ack, [](HANDLE *p, Packet *) { return cmd20_09(p, 0x1FE); }, "2009fe", 0x40, {}},
        {"setZigbeeChannel", W::Ack, [](HANDLE *p, Packet *) { return setZigbeeChannel(p, 0x1A5); }, "2008a5", 0x40, {}},
        {"cmd20_11", W::Ack, [](HANDLE *p, Packet *) { return cmd20_11(p); }, "2011", 0x40, {}},
        {"cmd20_10", W::Ack, [](HANDLE *p, Packet *) { return cmd20_10(p, 0x33); }, "201033", 0x40, {}},
        {"cmd20_06", W::Ack, [](HANDLE *p, Packet *) { return cmd20_06(p, 0x106); }, "200606", 0x40, {}},
        {"cmd20_05", W::Ack, [](HANDLE *p, Packet *) { return cmd20_05(p, 0x17); }, "200507", 0x40, {}},
        {"cmd20_04", W::Ack, [](HANDLE *p, Packet *) { return cmd20_04(p, -1); }, "2004ff", 0x40, {}},
        {"cmd20_03", W::Ack, [](HANDLE *p, Packet *) { return cmd20_03(p, 0x80); }, "200380", 0x40, {}},
        {"cmd20_02", W::Ack, [](HANDLE *p, Packet *) { return cmd20_02(p, 0); }, "200200", 0x40, {}},
        {"getSensorStatus", W::Query, getSensorStatus, "2000", 0x20, filled(SensorStatus::size, '\x11')},
        {"getControllerStatus", W::Query, getControllerStatus, "1001", 0x10, filled(ControllerStatus::size, '\x22')},
        {"cmd20_11Checked", W::Ack, [](HANDLE *p, Packet *) { return cmd20_11Checked(p); }, "2011", 0x40, {}},
        {"setDeviceTime", W::Ack, [](HANDLE *p, Packet *) { return setDeviceTime(p, timeArgs); },
         "200fff0012ff34ab", 0x40, {}},
        {"cmd14_02", W::Ack, [](HANDLE *p, Packet *) { return cmd14_02(p); }, "1402", 0x40, {}},
        {"cmd14_06", W::Ack, [](HANDLE *p, Packet *) { return cmd14_06(p, values14_06); },
         "1406" "1234" "ffff" "2345" "0000" "0001" "0100" "7fff" "8000" "00ff" "0000", 0x40, {}},
        {"query14_04", W::Query, query14_04, "1404", 0x14, QByteArray::fromHex("05")},
        {"query14_22", W::Query, query14_22, "1422", 0x14, QByteArray::fromHex("23aabb")},
        {"query14_00", W::Query, query14_00, "1400", 0x14, QByteArray::fromHex("01")},
    };
    return cases;
}
