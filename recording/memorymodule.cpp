#include "recording/memorymodule.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QProgressDialog>

#include <cstring>

#include "devicelink/commands.h"
#include "devicelink/deviceclock.h"
#include "recording/dumpfile.h"

namespace {

constexpr int slotsPerBlock = 5;
constexpr int probes = 19;            // at 1/20 .. 19/20 of the range
constexpr int readAttempts = 5;
constexpr int updateEvery = 100;      // frames between two dialog updates
constexpr int identityBytes = 7;      // start time (6 bytes), sensor id

// A block read at an address that may lie outside int; such addresses are refused as
// readMemoryBlock refuses everything from 0x50000 on.
bool readBlock(HANDLE *port, qint64 address, Packet *block)
{
    if (address < 0 || address >= qint64(memoryModuleSize))
        return false;
    return readMemoryBlock(port, int(address), block) == 0;
}

bool readBlockWithAttempts(HANDLE *port, int address, Packet *block)
{
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        if (readBlock(port, address, block))
            return true;
    }
    return false;
}

bool firstSlotEmpty(const Packet &block)
{
    return block.length >= 2 && block.payload[1] == 0;
}

struct Walk {
    int frames = 0;
    int emptySlots = 0;
};

// One frame per non-empty slot, in slot order. A slot that runs past the received payload
// is lost with the slots behind it; the block then never counts as all empty.
Walk writeSlots(const Packet &block, Packet *frame, QDataStream *stream)
{
    Walk walk;
    int at = 1;
    for (int slot = 0; slot < slotsPerBlock && at < block.length; ++slot) {
        const int n = block.payload[at];
        if (n == 0) {
            ++walk.emptySlots;
            ++at;
            continue;
        }
        if (at + 1 + n > block.length)
            break;
        frame->length = uint16_t(n + 1);
        memcpy(frame->payload + 1, block.payload + at + 1, size_t(n));
        writePacketToStream(frame, stream);
        ++walk.frames;
        at += 1 + n;
    }
    return walk;
}

// The probes only shape the progress display: the first of 19 probed blocks whose first
// slot is empty estimates where the recording ends. 64-bit, so no range overflows.
bool estimateEnd(HANDLE *port, int startAddress, int endAddress, Packet *block, int *estimate)
{
    const qint64 range = qint64(endAddress) - startAddress;
    for (int j = 1; j <= probes; ++j) {
        const qint64 at = startAddress + (j * range) / 20;
        if (!readBlock(port, at, block))
            return false;
        if (firstSlotEmpty(*block)) {
            *estimate = int(at);
            return true;
        }
    }
    *estimate = endAddress;
    return true;
}

QString dumpFileName(const Packet &firstBlock)
{
    const uint8_t *record = firstBlock.payload + 2;
    const QDateTime start = pcTimeFromTicks(ticksFromBytes(record));
    return QStringLiteral("D%1_%2.zav")
        .arg(start.toString(QStringLiteral("yyyyMMdd_hhmmss")), QString::number(record[6]));
}

bool written(const QFile &file, const QDataStream &stream)
{
    return stream.status() == QDataStream::Ok && file.error() == QFileDevice::NoError;
}

} // namespace

int downloadMemoryModule(HANDLE *port, int startAddress, int endAddress)
{
    Packet status;
    if (getControllerStatus(port, &status) != 0)
        return -1;
    Packet block;
    if (!readBlock(port, startAddress, &block))
        return -1;
    if (firstSlotEmpty(block))
        return 0;
    // The recording's identity lies in the first record; a reply too short to carry it
    // cannot name a file.
    if (block.length < 2 + identityBytes)
        return -1;

    const uint8_t sensorId = block.payload[2 + 6];
    QFile file(dumpFileName(block));
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    QDataStream stream(&file);
    const QByteArray header = DumpFile::header(status, sensorId);
    stream.writeRawData(header.constData(), int(header.size()));

    Packet frame;
    frame.dataCode = DumpFile::frameDataCode;
    frame.payload[0] = DumpFile::recordKind;
    int frames = writeSlots(block, &frame, &stream).frames;
    if (!written(file, stream))
        return -1;

    int estimatedEnd = endAddress;
    if (!estimateEnd(port, startAddress, endAddress, &block, &estimatedEnd))
        return -1;

    QProgressDialog progress(QStringLiteral("Reading Packets from Memory Module..."),
                             QStringLiteral("Abort"), startAddress, estimatedEnd);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);

    for (int address = startAddress + slotsPerBlock; address < endAddress; address += slotsPerBlock) {
        if (!readBlockWithAttempts(port, address, &block))
            return -1;
        const Walk walk = writeSlots(block, &frame, &stream);
        frames += walk.frames;
        // A full disk ends the run at once rather than after the whole module.
        if (!written(file, stream))
            return -1;
        if (walk.emptySlots == slotsPerBlock)
            break;
        if (frames % updateEvery == 0) {
            progress.setValue(address);
            progress.setLabelText(QStringLiteral("Reading from Memory Module...\nRead %1 packets so far").arg(frames));
            QCoreApplication::processEvents();
        }
        if (progress.wasCanceled())
            break;
    }

    const bool complete = file.flush() && written(file, stream);
    file.close();
    progress.setValue(progress.maximum());
    return complete ? frames : -1;
}
