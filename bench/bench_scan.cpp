// Cost of the second product's port scan over COM1..COM50: with only a controller on COM42,
// and with fifty silent devices, next to the sync waits (three reads of 50 ms per silent port)
// and the opens that the scan cannot avoid. Run with ZAVSIM naming the simulator.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

#include "devicelink/packet.h"
#include "devicelink/portscan.h"
#include "tests/common/simclient.h"

namespace {

const int rounds = 5;
const double syncWaitPerSilentPortMs = 3 * (25 + 25);   // three sync tries, 25 ms x 1 + 25 ms each

// Opens and closes every port of the range once, as the scan does before it asks.
double opensMs()
{
    QElapsedTimer t;
    t.start();
    for (int n = 1; n <= dovezScanProfile.lastPort; ++n) {
        char name[32];
        snprintf(name, sizeof name, "\\\\.\\COM%d", n);
        HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    return t.nsecsElapsed() / 1e6;
}

// Mean wall time of a scan, standard output silenced.
double scanMs(int expected)
{
    fflush(stdout);
    const int saved = dup(1);
    FILE *null = fopen("/dev/null", "w");
    dup2(fileno(null), 1);
    double total = 0;
    bool right = true;
    for (int i = 0; i < rounds; ++i) {
        HANDLE port = INVALID_HANDLE_VALUE;
        QElapsedTimer t;
        t.start();
        const int result = findDeviceWith(dovezScanProfile, &port);
        total += t.nsecsElapsed() / 1e6;
        right = right && result == expected;
        if (result == 0)
            closeDevice(&port);
    }
    fflush(stdout);
    dup2(saved, 1);
    ::close(saved);
    fclose(null);
    if (!right)
        fprintf(stderr, "bench_scan: the scan did not give %d\n", expected);
    return total / rounds;
}

void report(const char *what, double scan, double opens, int silentPorts)
{
    const double waits = silentPorts * syncWaitPerSilentPortMs;
    const double overhead = scan - waits - opens;
    printf("%-32s scan %8.1f ms  sync waits %7.1f ms  opens %6.1f ms  overhead %6.1f ms (%.1f %%)\n",
           what, scan, waits, opens, overhead, waits + opens > 0 ? 100.0 * overhead / (waits + opens) : 0.0);
}

}   // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    {
        QTemporaryDir dir;
        Simulator sim(dir.path());
        ControllerConfig dovez;
        dovez.deviceId = QStringLiteral("REVEDA");
        if (!dir.isValid() || !sim.start() || !sim.addController(42, dovez)) {
            fprintf(stderr, "bench_scan: the simulator did not start (is ZAVSIM set?)\n");
            return 2;
        }
        report("only COM42, a controller", scanMs(0), opensMs(), 0);
    }
    {
        QTemporaryDir dir;
        Simulator sim(dir.path());
        bool ok = dir.isValid() && sim.start();
        for (int n = 1; ok && n <= 50; ++n)
            ok = sim.addDevice(n, QStringLiteral("silent"));
        if (!ok) {
            fprintf(stderr, "bench_scan: the simulator did not start\n");
            return 2;
        }
        report("COM1..COM50, all silent", scanMs(-1), opensMs(), 50);
    }
    return 0;
}
