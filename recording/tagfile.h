// The tag file "D<start>_TAG.txt": the controller's tag list as lines of a time in seconds
// since the first tag and a text ("Minus", "Plus"), between a start and an end line.
#pragma once

#include <QString>
#include <QVector>

#include "platform/winserial.h"

/// Reads the tag list from the controller and writes it as "D<start>_TAG.txt" in the current
/// working directory (start: the first tag's time in local time, "yyyyMMdd_hhmmss"). The file
/// is replaced whole or not at all. The port stays open.
/// @return tag records in the reply, every type counted (1 or more); 0 the reply holds no
///         complete record (no file); -1 no status, no tag list, or the file could not be
///         written (an older file of that name stays as it was)
int downloadTags(HANDLE *port);

/// Reads a tag file into two parallel vectors, kept sorted by time (entries of equal time
/// keep the order they came in): absolute times in deviceTicks and the texts after the time
/// field. The start time comes from the 15 characters before the final "_TAG.txt" of the
/// path; the first line must end with them. The vectors are not cleared.
/// @return lines stored, the first line included; -1 the path is shorter than 23 characters,
///         fails the name test or carries no valid start time, the file cannot be opened,
///         its first line does not end with the start time, or the vectors are missing or
///         of different sizes (the vectors are then unchanged)
int readTagFile(const QString &path, QVector<qint64> *times, QVector<QString> *texts);
