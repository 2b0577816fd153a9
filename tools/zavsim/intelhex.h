// Reads an Intel HEX image into a flash of fixed size, as the bootloader side stores it.
#pragma once

#include <QByteArray>
#include <QString>

// Data records (00) are written into *flash; the end record (01) is required and ends the
// image; 02 and 04 set the address offset, 03 and 05 are ignored. Every record's checksum
// is checked. On failure *error names the line and nothing should be kept.
bool parseIntelHex(const QByteArray &text, QByteArray *flash, QString *error);
