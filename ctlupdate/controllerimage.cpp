// The built-in controller image as Intel HEX text, with the record that carries the
// controller's identity at 0xEFE1..0xEFE5.
#include "ctlupdate/mainwindow.h"

#include <QString>
#include <QTextStream>

#include "ctlupdate/storedimage.h"

namespace {
int identityChecksum(qint64 controllerId)
{
    int sum = 0x05 + 0xEF + 0xE1 + 0x00;
    for (int shift = 0; shift <= 32; shift += 8)
        sum += int((controllerId >> shift) & 0xFF);
    return (256 - sum % 256) % 256;
}
}

// Every line goes out with endl, which flushes: the caller closes the file before it
// deletes the stream, so nothing may stay buffered here.
void MainWindow::writeControllerImage(QTextStream *out, qint64 controllerId)
{
    for (int i = 0; i < storedImageRecordsCount; ++i)
        *out << storedImageRecords[i] << Qt::endl;
    const QString identity = QStringLiteral(":05EFE100%1%2")
                                 .arg(controllerId, 10, 16, QLatin1Char('0'))
                                 .arg(identityChecksum(controllerId), 2, 16, QLatin1Char('0'))
                                 .toUpper();
    *out << identity << Qt::endl;
    *out << ":00000001FF" << Qt::endl;
}
