#pragma once
// ByteRangeMedia: a stretch of a file's bytes, [first, end), given to libVLC as a media of its own.
// libVLC reads it as if it were the whole file: it sees one clock where the file's clock jumps
// back between stretches (two recordings joined byte by byte), which its own reading of the whole
// file cannot follow.
//
// A range may also start inside a stretch, at a key picture's packet (the preview started again at a
// place that libVLC's own seek by time would miss): libVLC is then given the stream tables of the
// stretch's start before it, where the tables were not written again just before the key picture.
//
// A recording whose clock jumps, an MPEG-TS, may be given whole instead, as if on one clock: each
// packet of the streams the measure's parts read has its timestamps (and the clock reference it
// carries) moved to where its stretch plays, and one that no part reads (a stream's packets still on
// the clock before, among the next stretch's) reads as a null packet, which a reader passes over.
// libVLC then plays it as one media and its decoder goes on across each jump: a recorder's picture
// after a jump is coded from the ones before it, which a stretch read alone lacks.
//
// The object must outlive every media made from it and the media players playing them: libVLC
// reads through it on its own threads until the player is stopped. Each time libVLC opens the
// media it gets its own descriptor and place, so reads of two opens never mix.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "media/MediaProbe.h"

struct libvlc_instance_t;
struct libvlc_media_t;

class ByteRangeMedia {
public:
    // `end` below 0: to the file's end. `tablesAt`: the first byte of the stretch `first` lies in,
    // whose stream tables are read before it when none were written just before `first`.
    ByteRangeMedia(std::string path, int64_t first, int64_t end, int64_t tablesAt = -1);
    // The file from `first` to its end, as if on one clock: the recording whose clock jumps that
    // `measured` measured (its parts).
    ByteRangeMedia(std::string path, int64_t first, const StreamEnds& measured);

    // Whether the file at `path` is read as transport packets from `at` on (MPEG-TS, M2TS).
    static bool ReadsAsPackets(const std::string& path, int64_t at = 0);

    // A new media of `instance` reading the stretch; null when libVLC refused it. The caller
    // releases it.
    libvlc_media_t* NewMedia(libvlc_instance_t* instance);

    // The bytes of the file open at `fd` that libVLC reads: the stretch, its start moved back over
    // the stream tables written just before it, its end within the file. False when `fd` cannot
    // be read.
    bool BytesRead(int fd, int64_t& first, int64_t& size) const;
    // The stream tables libVLC reads before those bytes: empty where they start with tables of their
    // own (or the range starts its stretch).
    std::string TablesBefore(int fd, int64_t first) const;
    // For a file given as if on one clock: the whole packets `packets` (`count` of them, the first
    // at the file's byte `at`), their timestamps moved and the packets of no part nulled. `pcr`:
    // the clock reference given last (below 0: none yet), kept across calls.
    void JoinClock(unsigned char* packets, int64_t count, int64_t at, int64_t& pcr) const;

private:
    static int Open(void* opaque, void** reader, uint64_t* size);
    static ssize_t Read(void* reader, unsigned char* buffer, size_t length);
    static int Seek(void* reader, uint64_t offset);
    static void Close(void* reader);

    const std::string m_path;
    const int64_t m_first;
    const int64_t m_end;
    const int64_t m_tablesAt;
    // Given as if on one clock: the measure (its stretches, parts and the streams they read) and the ticks (90 kHz, modulo the
    // clock's 33 bits) added to each stretch's timestamps; no parts otherwise.
    StreamEnds m_measured;
    std::vector<int64_t> m_moves;
    int64_t m_sync { 0 };         // where the sync byte is in a packet
    int64_t m_packetSize { 188 };
};
