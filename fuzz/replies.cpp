#include "replies.h"

#include <algorithm>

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
        at += n;
        ++sent;
    }
    line.waitUntilReadThenHangUp(2000);
    return sent;
}
