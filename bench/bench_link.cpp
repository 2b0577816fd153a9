// Cost of one request/reply exchange through sendPacket/receivePacket, next to a plain
// termios write and read of the same bytes, over a pty whose peer answers at once; and what
// the sensor update's 480 half pages and 480 verify requests cost at that rate.
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "devicelink/packet.h"
#include "bench/benchline.h"
#include "tools/zavsim/wireframe.h"

namespace {

using Clock = std::chrono::steady_clock;

using wire::frame;

// Fills the packet with the request and reuses it for the reply; returns true only when both
// sendPacket and receivePacket return 0.
bool linkExchange(HANDLE *port, const QByteArray &requestPayload, uint8_t dataCode, Packet *packet)
{
    packet->dataCode = dataCode;
    packet->length = uint16_t(requestPayload.size());
    memcpy(packet->payload, requestPayload.constData(), size_t(requestPayload.size()));
    return sendPacket(packet, port) == 0 && receivePacket(packet, port) == 0;
}

// Takes a copy to sort; 5,000 samples per road give index 2,500.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// pageFirstHalf for the page at word address 128: [0x01, address hi, address lo], then 64
// words, each odd-address byte first.
QByteArray pageFirstHalf()
{
    QByteArray payload = QByteArray::fromHex("010080");
    for (int k = 0; k < 64; ++k)
        payload.append(char((2 * k + 1) ^ 0x5A)).append(char((2 * k) ^ 0x5A));
    return payload;
}

// One request kind: the data code and payload the device link sends, and the framed reply the peer
// returns.
struct Scenario {
    const char *name;
    uint8_t dataCode;
    QByteArray requestPayload;
    QByteArray reply;
};

} // namespace

int main()
{
    QTemporaryDir dir;
    PtyPair pty;
    if (!dir.isValid() || !pty.open(dir.path(), 1)) {
        fprintf(stderr, "bench_link: no pty\n");
        return 1;
    }
    // Sets ZAV_COM_DIR to the temporary directory and opens COM1 there with 25 ms time-outs.
    HANDLE port = openLinkPort(dir.path());
    if (port == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "bench_link: cannot open COM1\n");
        return 1;
    }
    const int plainFd = pty.slave();   // the same line, without the device link

    const Scenario scenarios[] = {
        {"2-byte request, 128-byte reply", 0x10, QByteArray("\x01\x00", 2),
         frame(0x10, QByteArray(128, '\x5a'))},
        {"pageFirstHalf (131 bytes), ACK", 0x11, pageFirstHalf(), frame(0x40, {})},
        {"verifyBlock (3 bytes), 11 [04]", 0x11, QByteArray::fromHex("030080"),
         frame(0x11, QByteArray::fromHex("04"))},
    };
    const int halfPages = 480, verifies = 480;   // the built-in sensor image
    double halfPageLink = 0, halfPagePlain = 0, verifyLink = 0, verifyPlain = 0;
    // 20 rounds of 250 per road give 5,000 timed exchanges each per scenario.
    const int rounds = 20, perRound = 250;
    Packet packet;
    int status = 0;
    for (const Scenario &s : scenarios) {
        // The peer returns this scenario's reply to any request and stops when the iteration ends.
        PtyPeer peer(pty, [&s](const QByteArray &) { return s.reply; });
        const QByteArray request = frame(s.dataCode, s.requestPayload);
        for (int i = 0; i < 200; ++i) {   // warm up both roads
            linkExchange(&port, s.requestPayload, s.dataCode, &packet);
            plainExchange(plainFd, request, int(s.reply.size()));
        }
        std::vector<double> link, plain;
        // Link and plain blocks alternate within each round so drift of the machine falls on both.
        for (int r = 0; r < rounds; ++r) {
            for (int i = 0; i < perRound; ++i) {
                auto start = Clock::now();
                if (!linkExchange(&port, s.requestPayload, s.dataCode, &packet)) {
                    fprintf(stderr, "bench_link: link exchange failed\n");
                    return 1;
                }
                link.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
            for (int i = 0; i < perRound; ++i) {
                auto start = Clock::now();
                if (!plainExchange(plainFd, request, int(s.reply.size()))) {
                    fprintf(stderr, "bench_link: plain exchange failed\n");
                    return 1;
                }
                plain.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
        }
        // Above 1.5 the scenario is flagged and main returns 2, after the remaining scenarios run.
        const double l = median(link), p = median(plain), ratio = l / p;
        printf("%-32s device link %8.1f us   plain %8.1f us   ratio %.2f%s\n", s.name, l, p, ratio,
               ratio <= 1.5 ? "" : "   (above 1.5)");
        if (ratio > 1.5)
            status = 2;
        // The scenario is told by payload size: 131 for the half page and 3 for the verify; the
        // 2-byte scenario feeds neither total.
        if (s.requestPayload.size() == 131)
            halfPageLink = l, halfPagePlain = p;
        else if (s.requestPayload.size() == 3)
            verifyLink = l, verifyPlain = p;
    }
    // Each total is count × median; for example, 480 × 200 µs + 480 × 100 µs gives 144.0 ms.
    printf("sensor image, %d half pages + %d verifies: device link %.1f ms   plain %.1f ms\n", halfPages,
           verifies, (halfPages * halfPageLink + verifies * verifyLink) / 1000,
           (halfPages * halfPagePlain + verifies * verifyPlain) / 1000);
    CloseHandle(port);
    return status;
}
