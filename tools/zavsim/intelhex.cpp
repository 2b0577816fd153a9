/*
 * Parses Intel HEX text line by line into a flash buffer of fixed size. Each record's shape, hex
 * digits, byte count and checksum are checked before its type is acted on. Data records overwrite
 * flash at the current offset plus the record's 16-bit address. Type 02 and 04 records replace
 * that offset, and the end record returns success. Any failure returns false at once, and flash
 * may already be partly written.
 */
#include "intelhex.h"

#include <QList>

#include <cctype>

bool parseIntelHex(const QByteArray &text, QByteArray *flash, QString *error)
{
    const QList<QByteArray> lines = text.split('\n');
    quint32 offset = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const QString where = QStringLiteral("line %1").arg(i + 1);
        if (line.isEmpty())
            continue;
        // The shortest record is a colon plus ten hex digits: count, two address bytes, type and
        // checksum. An odd number of digits cannot form whole bytes.
        if (line.at(0) != ':' || line.size() < 11 || (line.size() - 1) % 2 != 0) {
            *error = where + QStringLiteral(": not a record");
            return false;
        }
        const QByteArray digits = line.mid(1);
        for (char c : digits) {
            if (!isxdigit(quint8(c))) {
                *error = where + QStringLiteral(": not a hex digit");
                return false;
            }
        }
        const QByteArray record = QByteArray::fromHex(digits);
        const int count = quint8(record.at(0));
        // The record is count, two address bytes, type, count data bytes and a checksum, so it
        // holds count + 5 bytes; a count of 16 needs 21 bytes.
        if (record.size() != count + 5) {
            *error = where + QStringLiteral(": wrong byte count");
            return false;
        }
        // All bytes, the checksum included, must add to zero modulo 256.
        quint8 sum = 0;
        for (char c : record)
            sum = quint8(sum + quint8(c));
        if (sum != 0) {
            *error = where + QStringLiteral(": checksum error");
            return false;
        }
        const quint32 address = quint8(record.at(1)) << 8 | quint8(record.at(2));
        const int type = quint8(record.at(3));
        const QByteArray data = record.mid(4, count);
        switch (type) {
        case 0x00: {
            const quint32 start = offset + address;
            // The flash is never grown. With a 0x8000-byte flash, 16 bytes at 0x7FF8 end at 0x8008
            // and are rejected.
            if (start + quint32(count) > quint32(flash->size())) {
                *error = where + QStringLiteral(": address out of range");
                return false;
            }
            flash->replace(int(start), count, data);
            break;
        }
        case 0x01:
            return true;
        case 0x02:
        case 0x04:
            if (count != 2) {
                *error = where + QStringLiteral(": bad address record");
                return false;
            }
            // A segment (02) value of 0x1000 gives offset 0x10000, and a linear (04) value of
            // 0x0001 gives the same 0x10000.
            offset = quint32(quint8(data[0]) << 8 | quint8(data[1])) << (type == 0x02 ? 4 : 16);
            break;
        case 0x03:
        case 0x05:
            break;
        default:
            *error = where + QStringLiteral(": unknown record type");
            return false;
        }
    }
    *error = QStringLiteral("no end record");
    return false;
}
