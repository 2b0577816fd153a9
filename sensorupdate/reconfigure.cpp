// The controller's set-up after every sensor update attempt: found afresh, given three
// seconds after cmd20_23, its clock set, then two set-up commands. Silent: nothing is logged
// and nothing is returned, whatever answers.
#include "sensorupdate/mainwindow.h"

#include "ctlupdate/fixedwait.h"
#include "devicelink/devicelink.h"

namespace {
const int settleMs = 3000;
const int retryMs = 500;

// A refused command goes out once more after a pause; the second answer is not looked at.
template <typename Command>
void withOneRetry(Command command)
{
    if (command() != 0) {
        fixedWait(retryMs);
        command();
    }
}
}   // namespace

void MainWindow::reconfigureController()
{
    HANDLE port = INVALID_HANDLE_VALUE;
    if (findDevice(&port) != 0)
        return;   // no controller: no port was opened
    cmd20_23(&port);
    fixedWait(settleMs);
    syncDeviceClock(&port);
    withOneRetry([&port] { return cmd20_11(&port); });
    withOneRetry([&port] { return cmd20_05(&port, 7); });
    closeDevice(&port);
}
