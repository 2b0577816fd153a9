// The controller's side of a reply walk: each fuzz input is a list of replies, each a 16-bit
// length (high byte first) and that many bytes (fewer at the input's end). The device reads
// one request frame from the code under test, answers with the next reply, and so on; once
// the replies are used up, after maxReplies, or after a reply that is not exactly one frame
// (which would leave the code sitting out its read time-outs), it hangs up once the line has
// been read, so that the walk ends at once.
#pragma once

#include "fuzzline.h"

#include <cstddef>
#include <cstdint>

struct Replies {
    const uint8_t *data;
    size_t size;
    int maxReplies;
};

// Runs on the device's thread (FuzzLine::startDevice). Returns the replies it sent.
int serveReplies(FuzzLine &line, const Replies &replies);
