#include "replies.h"

#include <algorithm>
#include <cstddef>

namespace {

// A reply that is one frame exactly, as far as its sync and length go (the checksum may be
// wrong). Anything else would leave the code waiting out its read time-outs for bytes that
// never come, so such a reply is the last: the device hangs up once it has been read.
bool wholeFrame(const uint8_t *reply, size_t size)
{
    if (size < 5 || reply[0] != 0x33 || reply[1] != 0x33)
        return false;
    const size_t length = size_t((reply[2] << 8) | reply[3]);
    return length >= 1 && length <= 1025 && size == 4 + length + 2;
}

}   // namespace

int serveReplies(FuzzLine &line, const Replies &replies)
{
    size_t at = 0;
    int sent = 0;
    while (sent < replies.maxReplies && at + 2 <= replies.size) {
        // A request frame: 33 33, length (high, low), then length bytes and a 2-byte checksum.
        uint8_t head[4];
        uint8_t rest[64];
        if (!line.readRequest(head, sizeof head, 2000))
            break;
        const size_t restSize = size_t((head[2] << 8) | head[3]) + 2;
        if (restSize > sizeof rest || !line.readRequest(rest, restSize, 2000))
            break;
        size_t n = size_t((replies.data[at] << 8) | replies.data[at + 1]);
        at += 2;
        n = std::min(n, replies.size - at);
        if (!line.write(replies.data + at, n))
            break;
        ++sent;
        if (!wholeFrame(replies.data + at, n))
            break;
        at += n;
    }
    line.waitUntilReadThenHangUp(2000);
    return sent;
}
