// The memory-module download's reply walk: the first six input bytes give the start and end
// addresses, the rest are the controller's replies (fuzz/replies.h) through the serial layer.
// At most 40 replies keep one input short. The result is one of the documented ones, and a
// dump file of n frames holds its header and exactly n frames with matching checksums.
#include "fuzzline.h"
#include "fuzzsetup.h"
#include "replies.h"

#include "recording/dumpfile.h"
#include "recording/memorymodule.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

#include <memory>

namespace {

int framesIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < DumpFile::headerSize)
        return -1;
    file.seek(DumpFile::headerSize);
    QDataStream in(&file);
    auto packet = std::make_unique<Packet>();
    int frames = 0;
    for (;;) {
        const uint8_t r = readPacketFromStream(packet.get(), &in);
        if (r == 0xFF)
            return file.atEnd() ? frames : -1;
        if (r != 0 || packet->dataCode != DumpFile::frameDataCode)
            return -1;
        ++frames;
    }
}

}   // namespace

// The download's progress dialog needs an application.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    useUtc();
    makeOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6)
        return 0;
    if (size > FuzzLine::maxInput)
        size = FuzzLine::maxInput;
    // 20-bit addresses cover the module (0x50000) and a little beyond; bit 7 of the first
    // byte makes the start negative.
    int startAddress = ((data[0] & 0x0F) << 16) | (data[1] << 8) | data[2];
    if (data[0] & 0x80)
        startAddress = -startAddress;
    const int endAddress = ((data[3] & 0x0F) << 16) | (data[4] << 8) | data[5];
    QDir dir(fuzzWorkDir());
    const InWorkDir here(dir.path());
    FuzzLine &l = fuzzLine();
    HANDLE port = plugInCom1();

    l.startDevice([&] { serveReplies(l, {data + 6, size - 6, 40}); });
    const int result = downloadMemoryModule(&port, startAddress, endAddress);
    l.stopDevice();
    CloseHandle(port);
    l.unplug();

    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (result < -1 || (result == 0 && !files.isEmpty()) || (result > 0 && files.size() != 1))
        __builtin_trap();
    if (result > 0 && framesIn(dir.filePath(files.first())) != result)
        __builtin_trap();
    for (const QString &f : files)
        dir.remove(f);
    return 0;
}
