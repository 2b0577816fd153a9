// Download of a sensor's recording from the memory module, through the controller, into a
// dump file (recording/dumpfile.h) in the current working directory.
#pragma once

#include "platform/winserial.h"

/// Reads the block at startAddress, then the block at every fifth slot address after it that
/// lies below endAddress, and writes one frame per stored record into "D<start>_<sensor>.zav"
/// (start: the recording's start time in local time, "yyyyMMdd_hhmmss"; sensor: its id in
/// decimal), after a 512-byte header. The download stops early at a block of five empty
/// slots or when the user presses "Abort" in its window-modal progress dialog (no parent),
/// which needs a QApplication. The port stays open.
/// @return frames written (1 or more); 0 the first slot at startAddress is empty (no file,
///         no dialog); -1 failure: no status, a block not read in 5 attempts, a probe failed,
///         the file could not be opened or its writes failed (what was written stays)
int downloadMemoryModule(HANDLE *port, int startAddress, int endAddress);
