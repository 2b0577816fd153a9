// The half-page reader of the sensor image text. It needs no window, so the fuzz build links
// it alone; MainWindow::readHexBlock hands its calls on to it.
#pragma once

class QTextStream;

// The next half page: entry k holds word k (highBytes the odd-address byte). At the end of the
// stream it prints "Hex File EOF" on standard output and leaves the entries from the result on.
/// @return the words stored from data records, 0 to 64
int readHexBlock(QTextStream *in, unsigned char highBytes[64], unsigned char lowBytes[64]);
