// readPacketFromStream on arbitrary bytes in a buffer: it stays inside its Packet, returns one
// of its four results, never claims more than 1024 payload bytes, and a frame it reads with a
// matching checksum writes back as the same bytes.
#include "recording/dumpfile.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QDataStream in(bytes);
    auto packet = std::make_unique<Packet>();
    // Frames one after the other, as a dump file is read; every call consumes a byte or more.
    for (int frames = 0; frames <= int(size); ++frames) {
        const qint64 before = in.device()->pos();
        const uint8_t result = readPacketFromStream(packet.get(), &in);
        if (result == 0xFF)
            return 0;
        if (result > 2 || packet->length > maxReceiveLength || in.device()->pos() <= before)
            __builtin_trap();
        if (result == 2 && packet->length != 0)
            __builtin_trap();
        if (result == 0 && packet->length > 0) {
            // The frame as the reader saw it ends where the stream now stands.
            QByteArray written;
            QDataStream out(&written, QIODevice::WriteOnly);
            writePacketToStream(packet.get(), &out);
            const qint64 end = in.device()->pos();
            if (packet->length < maxReceiveLength
                && (written.size() > end || bytes.mid(end - written.size(), written.size()) != written))
                __builtin_trap();
        }
    }
    __builtin_trap();   // more frames than bytes
}
