// The built-in sensor image as Intel HEX text, with the record that carries the sensor's
// identity at 0xEFE1..0xEFE5 inside a line of 0xFF from 0xEFE0 to 0xEFEF.
#include "sensorupdate/mainwindow.h"

#include <QString>
#include <QTextStream>

#include "sensorupdate/storedimage.h"

namespace {
int identityChecksum(qint64 sensorId)
{
    // Count, address, type and the eleven 0xFF bytes: 0xD4 modulo 256.
    int sum = 0x10 + 0xEF + 0xE0 + 0x00 + 11 * 0xFF;
    for (int shift = 0; shift <= 32; shift += 8)
        sum += int((sensorId >> shift) & 0xFF);
    return (256 - sum % 256) % 256;
}
}

// Every line goes out with endl, which flushes: the caller rewinds and reads the same file
// through the same stream, and checks the file once the writing is done.
void MainWindow::writeSensorImage(QTextStream *out, qint64 sensorId)
{
    for (int i = 0; i < storedSensorRecordsCount; ++i)
        *out << storedSensorRecords[i] << Qt::endl;
    const QString identity = QStringLiteral(":10EFE000FF%1FFFFFFFFFFFFFFFFFFFF%2")
                                 .arg(sensorId, 10, 16, QLatin1Char('0'))
                                 .arg(identityChecksum(sensorId), 2, 16, QLatin1Char('0'))
                                 .toUpper();
    *out << identity << Qt::endl;
    *out << ":00000001FF" << Qt::endl;
}
