// Erase of the whole memory module, with a box that counts the elapsed seconds meanwhile.
#pragma once

#include "platform/winserial.h"

/// Sends the erase request and waits for the controller's completion ACK at most 150 times,
/// each wait one receive (about a second on a silent line), processing events once before
/// each. Meanwhile a modeless box without buttons and without parent, which a close request
/// does not remove, shows "Time elapsed: N seconds"; it goes when the routine returns.
/// Needs a QApplication. The port stays open.
/// @return 0 the erase was acknowledged; -1 the request could not be sent (no box shown),
///         a reply other than an ACK or with a bad checksum came, or 150 waits passed silent
int eraseMemoryModule(HANDLE *port);
