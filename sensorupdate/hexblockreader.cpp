// The half-page reader: the next 64 program words of the image text, one whole record per
// token, placed by their order in the stream alone.
#include "sensorupdate/hexblockreader.h"

#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {
const int halfPageWords = 64;

// The field of up to two characters from character `at` of a record, as far as the token
// holds them. A field with no character there, or one that is not a hexadecimal number,
// reads as 0; so a token cut after one digit of a field reads that one digit.
uint fieldAt(const QString &record, int at)
{
    return record.mid(at, 2).toUInt(nullptr, 16);
}
} // namespace

// Where the image text is not the shape the built-in image has (it never is, the build checks
// every record), a record whose words would carry the half page past its 64th word fills the
// half page and its remaining words are dropped: nothing is ever written past entry 63.
// Carrying them over would need state kept between calls.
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
        // count/2 pairs: the last byte of an odd count is not read.
        const int pairs = int(fieldAt(record, 1)) / 2;
        for (int p = 0; p < pairs && n < halfPageWords; ++p, ++n) {
            lowBytes[n] = static_cast<unsigned char>(fieldAt(record, 9 + 4 * p));
            highBytes[n] = static_cast<unsigned char>(fieldAt(record, 11 + 4 * p));
        }
    }
    return n;
}
