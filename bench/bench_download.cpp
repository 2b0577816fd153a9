// A memory-module download of 10,000 blocks from a device that answers at once, as blocks
// per second, next to the same exchanges (status, first block, 19 probes, the blocks) as
// plain termios writes and reads of the same bytes over the same line, and as bare
// readMemoryBlock calls (what the device link alone costs; the rest is the download's).
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench/benchline.h"
#include "devicelink/commands.h"
#include "recording/recording.h"
#include "tools/zavsim/wireframe.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each block holds five records, so a download of this many blocks yields 5 × 10,000 = 50,000
// frames, the count main checks.
constexpr int blocks = 10000;
// Block addresses step by 5, one per record, so the last block starts at 49,995 and 50,000 is the
// first address past the end.
constexpr int endAddress = blocks * 5;
// Status, block 0, 19 probes and blocks 5..49,995 make 1 + 1 + 19 + 9,999 = 10,020 requests, the
// numerator of every rate printed.
constexpr int requests = 1 + 1 + 19 + (blocks - 1);

// A block reply is byte 0x02, then five length-prefixed records filled with 0x40 + slot; for
// 20-byte records the payload is 1 + 5 × 21 = 106 bytes.
QByteArray blockReply(int recordSize)
{
    QByteArray payload(1, '\x02');
    for (int slot = 0; slot < 5; ++slot) {
        QByteArray record(recordSize, char(0x40 + slot));
        if (slot == 0)   // start time one day after the epoch, sensor 17
            record.replace(0, 7, QByteArray::fromHex("00001518000011"));
        payload += char(recordSize) + record;
    }
    return wire::frame(0x2A, payload);
}

QByteArray blockRequest(int address)
{
    // The address goes out as three big-endian bytes, and char keeps the low 8 bits of each shift,
    // so 49,995 (0x00C34B) is sent as 00 C3 4B.
    const QByteArray body = QByteArray::fromHex("2A00") + char(address >> 16) + char(address >> 8) + char(address);
    return wire::frame(body);
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char *argv[])
{
    // QApplication could not start without a display, so the offscreen platform is chosen unless
    // one is already named.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    PtyPair pty;
    if (!dir.isValid() || !pty.open(dir.path(), 1) || !QDir::setCurrent(dir.path())) {
        fprintf(stderr, "bench_download: no pty\n");
        return 1;
    }
    HANDLE port = openLinkPort(dir.path());
    if (port == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "bench_download: cannot open COM1\n");
        return 1;
    }
    const QByteArray status = wire::frame(0x10, QByteArray(127, '\0'));
    const QByteArray statusRequest = wire::frame(QByteArray::fromHex("1001"));

    int result = 0;
    for (int recordSize : {20, 100, 200}) {
        const QByteArray block = blockReply(recordSize);
        // Byte 4 tells the status request from block requests; every other frame gets the same
        // block reply, so the device costs nothing per request. The peer thread stops when it goes
        // out of scope at the end of each record size.
        PtyPeer peer(pty, [&](const QByteArray &request) {
            return request.at(4) == 0x10 ? status : block;
        });
        // The best of five rounds of each: the machine is shared, and only slowdowns are noise.
        double link = 1e9, plain = 1e9, bare = 1e9;
        for (int round = 0; round < 5; ++round) {
            const auto start = Clock::now();
            // Returns the frames read, one per record; anything but 50,000 means the exchanges
            // went wrong and the timings would not count.
            const int frames = downloadMemoryModule(&port, 0, endAddress);
            link = std::min(link, seconds(Clock::now() - start));
            if (frames != 5 * blocks) {
                fprintf(stderr, "bench_download: download gave %d\n", frames);
                return 1;
            }

            const auto plainStart = Clock::now();
            // The same requests in the same order, read back by byte count only, so this measures
            // the line with no parsing.
            bool ok = plainExchange(pty.slave(), statusRequest, int(status.size()));
            ok = ok && plainExchange(pty.slave(), blockRequest(0), int(block.size()));
            // Probes sit at j × 50,000 / 20: 2,500, 5,000, ... 47,500.
            for (int j = 1; ok && j <= 19; ++j)
                ok = plainExchange(pty.slave(), blockRequest(j * endAddress / 20), int(block.size()));
            for (int a = 5; ok && a < endAddress; a += 5)
                ok = plainExchange(pty.slave(), blockRequest(a), int(block.size()));
            plain = std::min(plain, seconds(Clock::now() - plainStart));
            if (!ok) {
                fprintf(stderr, "bench_download: plain exchange failed\n");
                return 1;
            }

            const auto bareStart = Clock::now();
            Packet packet;
            ok = getControllerStatus(&port, &packet) == 0 && readMemoryBlock(&port, 0, &packet) == 0;
            for (int j = 1; ok && j <= 19; ++j)
                ok = readMemoryBlock(&port, j * endAddress / 20, &packet) == 0;
            for (int a = 5; ok && a < endAddress; a += 5)
                ok = readMemoryBlock(&port, a, &packet) == 0;
            bare = std::min(bare, seconds(Clock::now() - bareStart));
            if (!ok) {
                fprintf(stderr, "bench_download: block read failed\n");
                return 1;
            }
        }
        // Above 1.5 the run still goes on to the remaining record sizes, but main returns 2.
        const double ratio = link / plain;
        printf("%d blocks of 5 x %3d-byte records: download %6.0f blocks/s, plain %6.0f, bare reads %6.0f;"
               "  ratio %.2f%s (bare reads %.2f)\n",
               blocks, recordSize, requests / link, requests / plain, requests / bare, ratio,
               ratio <= 1.5 ? "" : " above 1.5", bare / plain);
        if (ratio > 1.5)
            result = 2;
    }
    CloseHandle(port);
    QDir::setCurrent(QDir::tempPath());
    return result;
}
