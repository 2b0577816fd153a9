// The half-page reader: the next 64 program words of the image text, one whole record per
// token, placed by their order in the stream alone.
#include "sensorupdate/hexblockreader.h"

#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {
const int halfPageWords = 64;

// The two hex digits from character `at` of a record. A field that is not there whole or is
// not a hexadecimal number reads as 0; nothing past the token's end is looked at.
unsigned char fieldAt(const QString &record, int at)
{
    if (at + 2 > record.size())
        return 0;
    bool ok = false;
    const uint value = QStringView(record).mid(at, 2).toUInt(&ok, 16);
    return ok ? static_cast<unsigned char>(value) : 0;
}
} // namespace

// Choices where the image text is not the shape the built-in image has (it never is, the
// build checks every record):
// - A record whose words would carry the half page past its 64th word fills the half page
//   and its remaining words are dropped; nothing is ever written past entry 63. Carrying
//   them over would need state kept between calls.
// - A record with an odd byte count yields one more word for its last byte: that byte is the
//   word's low (even-address) byte and its high byte is 0xFF, as in erased flash.
// - Bytes that the count promises but the token does not hold read as 0, so the words of the
//   following records keep their places.
int readHexBlock(QTextStream *in, unsigned char highBytes[64], unsigned char lowBytes[64])
{
    int n = 0;
    while (n < halfPageWords) {
        if (in->atEnd()) {
            std::printf("Hex File EOF");
            std::fflush(stdout);
            return n;
        }
        QString record;
        *in >> record;
        if (fieldAt(record, 7) != 0x00) {   // the end record or any other non-data record
            std::fill(highBytes + n, highBytes + halfPageWords, 0xFF);
            std::fill(lowBytes + n, lowBytes + halfPageWords, 0xFF);
            return n;
        }
        const int count = fieldAt(record, 1);
        for (int byte = 0; byte < count && n < halfPageWords; byte += 2, ++n) {
            lowBytes[n] = fieldAt(record, 9 + 2 * byte);
            highBytes[n] = byte + 1 < count ? fieldAt(record, 11 + 2 * byte) : 0xFF;
        }
    }
    return n;
}
