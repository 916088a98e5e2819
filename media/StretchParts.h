#pragma once
// How the encoder reads a recording whose clock jumps: the parts of the file it reads one after
// another, each an input of its own on one clock, placed where the measure plays it. A recorder
// writes each stream's jump at its own byte: the muxer holds the sound back behind the picture
// (or the picture behind the sound), so between the byte where one stream's clock jumps and the
// byte where the other's does, the one stream's packets already run on the next clock while the
// other's still run on the last one. A part therefore reads either every stream of a stretch, from
// a byte where each of them has jumped to one before any of them jumps again, or one stream alone,
// from bytes that hold only that stream's packets of the stretch (its packets among another
// stream's of another clock). Pure: the measure gives the streams' bytes and the times their
// packets play, and a table can check the parts.

#include <cstdint>
#include <limits>
#include <vector>

#include "media/MediaProbe.h"

inline constexpr int64_t kFileEnd = std::numeric_limits<int64_t>::max();

// One packet of a stretch's stream as the measure read it: the byte it starts at in the file, and
// when it plays on the measure's clock.
struct PacketMark {
    int64_t byte = 0;
    double plays = 0;
};

// One stream of one stretch: its packets of the stretch lie in the file's bytes [firstByte,
// endByte) and nowhere else (kFileEnd: to the file's end; none where they are equal). `head`
// holds its packets from firstByte on (every one of them where headIsAll), `tail` its last ones
// from some byte on, each in the order they were read.
struct StretchStream {
    int id = 0;
    int64_t firstByte = 0;
    int64_t endByte = kFileEnd;
    std::vector<PacketMark> head, tail;
    bool headIsAll = false;
};
using StretchStreams = std::vector<StretchStream>;

// The parts that read the stretches, in the order the encoder reads them. Each part plays from
// where its first packet does (a part's packets come out in the order they are stored, each
// stream's first packet first), no part before the one before it; and each stream's packets come
// out in the order they are stored, so a picture's frames reach the decoder in order. Where the
// stretch is too short for a part of all its streams between its streams' jumps, each of its
// streams is read alone.
std::vector<StretchPart> PlanStretchParts(const std::vector<StretchStreams>& stretches);
