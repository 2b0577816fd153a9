// The recording library's settings: key and value lines in "dozi_viv.txt" in the working
// directory, read and written in the system locale's encoding (UTF-8 on Linux).
#pragma once

#include <QString>

/// @return the second word of the first line whose first word is `key`; a null string when
///         the file cannot be read, no line has the key, or that line holds the key alone
QString readConfigValue(const QString &key);

/// Sets the first line with `key` (or a new last line) to key, TAB, value and rewrites the
/// file without its empty lines. The rewrite goes to a new file that replaces the old one only
/// when it was written whole; the file is never created.
/// @return 0 rewritten, -1 the file could not be read or the new one not written (the old
///         file is then unchanged)
int writeConfigValue(const QString &key, const QString &value);
