// The tag download's reply walk: the controller's status and tag list replies come from the
// input (fuzz/replies.h) through the serial layer. The result is one of the documented ones;
// a file is left only for a result of 1 or more, and it reads back with a line for the start,
// one per Minus or Plus record, and one for the end.
#include "fuzzline.h"
#include "fuzzsetup.h"
#include "replies.h"

#include "recording/tagfile.h"

#include <QDir>

#include <algorithm>

namespace {

// The tag records a reply of `reply` bytes (a frame, 33 33 and length first) carries.
int minusOrPlus(const uint8_t *frame, size_t size)
{
    if (size < 5)
        return 0;
    const size_t length = size_t((frame[2] << 8) | frame[3]);   // data code and payload
    const size_t payload = length - 1;
    int count = 0;
    for (size_t k = 0; 1 + 7 * (k + 1) <= payload && 5 + 1 + 7 * k + 6 < size; ++k) {
        const uint8_t type = frame[5 + 1 + 7 * k + 6];
        count += type == 1 || type == 2;
    }
    return count;
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    useUtc();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > FuzzLine::maxInput)
        size = FuzzLine::maxInput;
    QDir dir(fuzzWorkDir());
    const InWorkDir here(dir.path());
    FuzzLine &l = fuzzLine();
    HANDLE port = plugInCom1();

    l.startDevice([&] { serveReplies(l, {data, size, 2}); });
    const int result = downloadTags(&port);
    l.stopDevice();
    CloseHandle(port);
    l.unplug();

    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (result < -1 || (result <= 0 && !files.isEmpty()) || (result > 0 && files.size() != 1))
        __builtin_trap();
    if (result > 0) {
        // The second reply is the tag list; a well-formed one is what was read.
        size_t at = 0;
        size_t n = size >= 2 ? size_t((data[0] << 8) | data[1]) : 0;
        at = std::min(size, 2 + n);
        n = at + 2 <= size ? size_t((data[at] << 8) | data[at + 1]) : 0;
        const uint8_t *list = data + std::min(size, at + 2);
        n = std::min(n, size - std::min(size, at + 2));
        QVector<qint64> times;
        QVector<QString> texts;
        const int lines = readTagFile(dir.filePath(files.first()), &times, &texts);
        // Only replies that are one whole frame each can be checked this way.
        const bool statusWhole = at == 2 + 133 && data[2] == 0x33 && data[3] == 0x33;
        const bool listWhole = n >= 5 && list[0] == 0x33 && list[1] == 0x33
                               && n == 4 + size_t((list[2] << 8) | list[3]) + 2;
        if (statusWhole && listWhole && lines != 2 + minusOrPlus(list, n))
            __builtin_trap();
        if (lines < 2)
            __builtin_trap();
        for (const QString &f : files)
            dir.remove(f);
    }
    return 0;
}
