// readHexBlock on arbitrary text, half page after half page as the update reads its image file:
// a QTextStream over the bytes (decoded as from the file), called until a call finds the stream
// at its end. Every call returns 0 to 64 and writes nothing outside its two arrays (guard bytes
// both sides; ASan past them); the entries from its result on are either all as they were (the
// stream ran out, and then it is at its end) or all 0xFF (a non-data record); every call but
// the last consumes text, and the last returns 0 and touches nothing.
#include "fuzzsetup.h"

#include "sensorupdate/hexblockreader.h"

#include <QByteArray>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

const int words = 64;
const int guard = 32;
const unsigned char guardByte = 0x5A;
const unsigned char unwritten = 0xA5;   // every entry before each call

bool all(const std::vector<unsigned char> &v, int from, int to, unsigned char value)
{
    return std::all_of(v.begin() + from, v.begin() + to, [=](unsigned char b) { return b == value; });
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceStdout();   // "Hex File EOF" at the end of every input
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextStream in(bytes);
    std::vector<unsigned char> high(guard + words + guard), low(guard + words + guard);
    // A call that finds text consumes a character or more, and no byte decodes to two.
    for (size_t calls = 0;; ++calls) {
        if (calls > size + 1)
            __builtin_trap();   // the reader does not consume the stream
        for (auto *v : {&high, &low}) {
            std::fill(v->begin(), v->end(), guardByte);
            std::fill(v->begin() + guard, v->begin() + guard + words, unwritten);
        }
        const bool atEnd = in.atEnd();
        const int n = readHexBlock(&in, high.data() + guard, low.data() + guard);
        if (n < 0 || n > words)
            __builtin_trap();
        for (auto *v : {&high, &low}) {
            if (!all(*v, 0, guard, guardByte) || !all(*v, guard + words, guard + words + guard, guardByte))
                __builtin_trap();   // written outside the half page
        }
        const bool untouched = all(high, guard + n, guard + words, unwritten)
                               && all(low, guard + n, guard + words, unwritten);
        const bool filled = all(high, guard + n, guard + words, 0xFF) && all(low, guard + n, guard + words, 0xFF);
        if (!untouched && !filled)
            __builtin_trap();
        if (n < words && untouched && !in.atEnd())
            __builtin_trap();   // stopped short without a reason
        if (atEnd) {
            if (n != 0 || !untouched)
                __builtin_trap();
            return 0;
        }
    }
}
