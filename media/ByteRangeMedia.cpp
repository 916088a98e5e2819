#include "media/ByteRangeMedia.h"

#include "media/MediaLibraries.h"

#include <algorithm>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// One open of the stretch: the file, the tables read before its bytes, and where the next read
// starts, from the first byte of the tables.
struct Reader {
    const ByteRangeMedia* media;
    int fd;
    std::string tables;
    int64_t first;
    int64_t size;  // the tables and the bytes
    int64_t place = 0;
    int64_t pcr = -1;  // the clock reference given last, as if on one clock
};

constexpr uint8_t kSync = 0x47;
constexpr int64_t kTablesBackAtMost = 16;  // packets
constexpr int64_t kClockTicks = int64_t { 1 } << 33;  // the 90 kHz clock's 33 bits
// Further apart than this, two times of one stream are not on one clock.
constexpr int64_t kApartTicks = 10 * 90000;
constexpr int kNullPid = 0x1FFF;

// Whether the transport packet at `at` (`size` bytes, the sync byte `sync` bytes in) starts a table
// section (the stream tables: which programs, which streams) rather than a picture's or a sound's
// packet: its payload starts a unit, and not with a packet start code.
bool StartsATable(int fd, int64_t at, int64_t size, int64_t sync)
{
    unsigned char packet[192] {};
    if (at < 0 || ::pread(fd, packet, static_cast<size_t>(size), at) != size || packet[sync] != kSync)
        return false;
    const unsigned char* header = packet + sync;
    const bool unitStart = (header[1] & 0x40) != 0;
    const int adaptation = (header[3] >> 4) & 0x3;
    if (!unitStart || !(adaptation & 0x1))
        return false;
    const int payload = 4 + ((adaptation & 0x2) ? 1 + header[4] : 0);
    if (sync + payload + 3 > size)
        return false;
    return !(header[payload] == 0 && header[payload + 1] == 0 && header[payload + 2] == 1);
}

// A stretch of a transport stream begins with its first picture's or sound's packet; the tables
// that name its streams were written just before it. Without them libVLC finds the streams only at
// their next repetition, past the stretch's first key picture. The first byte moved back over them.
// Where the sync byte lies in the packet at `at` (0 for a plain packet, 4 for one with a time
// prefix) and the packet's size; false where no packet starts there.
bool PacketAt(int fd, int64_t at, int64_t& sync, int64_t& size)
{
    unsigned char head[5] {};
    if (at < 0 || ::pread(fd, head, sizeof(head), at) != static_cast<ssize_t>(sizeof(head)))
        return false;
    sync = head[0] == kSync ? 0 : head[4] == kSync ? 4 : -1;
    size = sync == 0 ? 188 : 192;
    return sync >= 0;
}

int64_t WithTablesBefore(int fd, int64_t first)
{
    int64_t sync = 0, size = 0;
    if (first <= 0 || !PacketAt(fd, first, sync, size))
        return first;
    for (int64_t back = 0; back < kTablesBackAtMost && StartsATable(fd, first - size, size, sync); ++back)
        first -= size;
    return first;
}

// The table packets that open the stretch starting at `stretch`: those written just before it and
// its own first ones.
std::string TablesOfStretch(int fd, int64_t stretch)
{
    int64_t sync = 0, size = 0;
    if (!PacketAt(fd, stretch, sync, size))
        return {};
    std::string tables;
    for (int64_t at = WithTablesBefore(fd, stretch); StartsATable(fd, at, size, sync) && tables.size() < 64 * 192; at += size) {
        std::string packet(static_cast<size_t>(size), '\0');
        if (::pread(fd, packet.data(), packet.size(), at) != size)
            break;
        tables += packet;
    }
    return tables;
}

// Where the transport packets lie from `at` on: the sync byte `sync` bytes into each packet of
// `size` bytes (188, or 192 with a time prefix), the next packet's sync byte found too.
bool PacketsFrom(int fd, int64_t at, int64_t& sync, int64_t& size)
{
    unsigned char head[4 + 192 + 1] {};
    if (at < 0 || ::pread(fd, head, sizeof(head), at) != static_cast<ssize_t>(sizeof(head)))
        return false;
    for (const auto& [s, n] : { std::pair<int64_t, int64_t> { 0, 188 }, std::pair<int64_t, int64_t> { 4, 192 } }) {
        if (head[s] == kSync && head[s + n] == kSync) {
            sync = s;
            size = n;
            return true;
        }
    }
    return false;
}

int64_t OnClock(int64_t ticks)
{
    return ((ticks % kClockTicks) + kClockTicks) % kClockTicks;
}

// How far `a` is from `b` on the clock that wraps, either way.
int64_t Apart(int64_t a, int64_t b)
{
    const int64_t ahead = OnClock(a - b);
    return std::min(ahead, kClockTicks - ahead);
}

// A timestamp of a packet's header (five bytes, the clock's 33 bits among marker bits), read and written.
int64_t Timestamp(const unsigned char* at)
{
    return (int64_t { at[0] & 0x0E } << 29) | (int64_t { at[1] } << 22) | (int64_t { at[2] & 0xFE } << 14)
         | (int64_t { at[3] } << 7) | (at[4] >> 1);
}

void SetTimestamp(unsigned char* at, int64_t ticks)
{
    at[0] = static_cast<unsigned char>((at[0] & 0xF1) | ((ticks >> 29) & 0x0E));
    at[1] = static_cast<unsigned char>(ticks >> 22);
    at[2] = static_cast<unsigned char>(((ticks >> 14) & 0xFE) | 1);
    at[3] = static_cast<unsigned char>(ticks >> 7);
    at[4] = static_cast<unsigned char>(((ticks << 1) & 0xFE) | 1);
}

// The base of a clock reference (its 33 bits of 90 kHz; the 27 MHz extension is kept), read and written.
int64_t ReferenceBase(const unsigned char* at)
{
    return (int64_t { at[0] } << 25) | (int64_t { at[1] } << 17) | (int64_t { at[2] } << 9) | (int64_t { at[3] } << 1)
         | (at[4] >> 7);
}

void SetReferenceBase(unsigned char* at, int64_t ticks)
{
    at[0] = static_cast<unsigned char>(ticks >> 25);
    at[1] = static_cast<unsigned char>(ticks >> 17);
    at[2] = static_cast<unsigned char>(ticks >> 9);
    at[3] = static_cast<unsigned char>(ticks >> 1);
    at[4] = static_cast<unsigned char>((at[4] & 0x7F) | ((ticks & 1) << 7));
}

// Streams whose packet headers carry no timestamps.
bool HasTimestamps(unsigned char streamId)
{
    return streamId != 0xBC && streamId != 0xBE && streamId != 0xBF && streamId != 0xF0 && streamId != 0xF1
        && streamId != 0xF2 && streamId != 0xF8 && streamId != 0xFF;
}

}  // namespace

ByteRangeMedia::ByteRangeMedia(std::string path, int64_t first, int64_t end, int64_t tablesAt)
    : m_path(std::move(path))
    , m_first(std::max<int64_t>(0, first))
    , m_end(end)
    , m_tablesAt(tablesAt)
{
}

ByteRangeMedia::ByteRangeMedia(std::string path, int64_t first, const StreamEnds& measured)
    : ByteRangeMedia(std::move(path), first, -1, 0)
{
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const bool packets = PacketsFrom(fd, 0, m_sync, m_packetSize);
    ::close(fd);
    if (!packets || measured.segments.empty())
        return;
    m_measured = measured;
    // A stretch's timestamps moved by where it plays on from its own start; the first stays as it is.
    const double first0 = measured.segments.front().fileStart;
    for (const ClockSegment& stretch : measured.segments) {
        m_moves.push_back(OnClock(std::llround((stretch.playStart - stretch.fileStart + first0) * 90000)));
    }
}

bool ByteRangeMedia::ReadsAsPackets(const std::string& path, int64_t at)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int64_t sync = 0, size = 0;
    const bool packets = PacketsFrom(fd, at, sync, size);
    ::close(fd);
    return packets;
}

void ByteRangeMedia::JoinClock(unsigned char* packets, int64_t count, int64_t at, int64_t& pcr) const
{
    const auto& partStreams = m_measured.partStreams;
    const auto stretchOf = [&](int64_t byte, int pid) -> int {
        if (std::find(partStreams.begin(), partStreams.end(), pid) == partStreams.end())
            return static_cast<int>(m_measured.SegmentAtByte(byte));
        const std::optional<size_t> stretch = m_measured.PartOfPacket(byte, pid);
        return stretch ? static_cast<int>(*stretch) : -1;  // -1: a stream's packet of no stretch's part
    };
    // Of the moves of the stretch `stretch` and the ones beside it, the one that puts `ticks` nearest
    // `near`: a stream's times still on the clock before the jump (a picture's decoding time coded
    // after it) are of the stretch before.
    const auto nearest = [&](int64_t ticks, int stretch, int64_t near) {
        int64_t best = OnClock(ticks + m_moves[stretch]);
        for (const int other : { stretch - 1, stretch + 1 }) {
            if (other < 0 || other >= static_cast<int>(m_moves.size()) || near < 0)
                continue;
            const int64_t moved = OnClock(ticks + m_moves[other]);
            if (Apart(moved, near) < Apart(best, near))
                best = moved;
        }
        return best;
    };
    for (int64_t i = 0; i < count; ++i) {
        unsigned char* header = packets + i * m_packetSize + m_sync;
        if (header[0] != kSync)
            continue;
        const int pid = ((header[1] & 0x1F) << 8) | header[2];
        const bool streamOfParts = std::find(partStreams.begin(), partStreams.end(), pid) != partStreams.end();
        const int adaptation = (header[3] >> 4) & 0x3;
        const bool reference = (adaptation & 0x2) && header[4] >= 7 && (header[5] & 0x10);
        if (!streamOfParts && !reference)
            continue;  // the tables, and streams the measure does not follow, as they are
        const int stretch = stretchOf(at + i * m_packetSize, pid);
        if (stretch < 0) {
            header[1] = static_cast<unsigned char>((header[1] & 0x80) | (kNullPid >> 8));
            header[2] = static_cast<unsigned char>(kNullPid & 0xFF);
            continue;
        }
        if (reference) {
            const int64_t base = ReferenceBase(header + 6);
            const int64_t moved = pcr < 0 || Apart(OnClock(base + m_moves[stretch]), pcr) < kApartTicks
                                ? OnClock(base + m_moves[stretch]) : nearest(base, stretch, pcr);
            SetReferenceBase(header + 6, moved);
            pcr = moved;
        }
        const int64_t payload = 4 + ((adaptation & 0x2) ? 1 + header[4] : 0);
        unsigned char* pes = header + payload;
        if (!(header[1] & 0x40) || !(adaptation & 0x1) || m_sync + payload + 19 > m_packetSize || pes[0] != 0
            || pes[1] != 0 || pes[2] != 1 || !HasTimestamps(pes[3]))
            continue;
        const int flags = pes[7] >> 6;
        if (!(flags & 0x2))
            continue;
        const int64_t pts = OnClock(Timestamp(pes + 9) + m_moves[stretch]);
        SetTimestamp(pes + 9, pts);
        if (flags == 0x3) {
            const int64_t dts = OnClock(Timestamp(pes + 14) + m_moves[stretch]);
            SetTimestamp(pes + 14, Apart(dts, pts) < kApartTicks ? dts : nearest(Timestamp(pes + 14), stretch, pts));
        }
    }
}

libvlc_media_t* ByteRangeMedia::NewMedia(libvlc_instance_t* instance)
{
    return MediaLibraries()->libvlc_media_new_callbacks(instance, &ByteRangeMedia::Open, &ByteRangeMedia::Read,
                                                        &ByteRangeMedia::Seek, &ByteRangeMedia::Close, this);
}

bool ByteRangeMedia::BytesRead(int fd, int64_t& first, int64_t& size) const
{
    struct stat facts {};
    if (::fstat(fd, &facts) != 0)
        return false;
    const int64_t fileSize = facts.st_size;
    const int64_t end = m_end < 0 ? fileSize : std::min<int64_t>(m_end, fileSize);
    first = WithTablesBefore(fd, m_first);
    size = std::max<int64_t>(0, end - first);
    return true;
}

std::string ByteRangeMedia::TablesBefore(int fd, int64_t first) const
{
    if (m_tablesAt < 0 || m_tablesAt >= m_first || first != m_first)
        return {};
    return TablesOfStretch(fd, m_tablesAt);
}

int ByteRangeMedia::Open(void* opaque, void** reader, uint64_t* size)
{
    const auto* self = static_cast<const ByteRangeMedia*>(opaque);
    *reader = nullptr;
    *size = 0;
    const int fd = ::open(self->m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int64_t first = 0, length = 0;
    if (!self->BytesRead(fd, first, length)) {
        ::close(fd);
        return -1;
    }
    std::string tables = self->TablesBefore(fd, first);
    const auto whole = static_cast<int64_t>(tables.size()) + length;
    *reader = new Reader { self, fd, std::move(tables), first, whole };
    *size = static_cast<uint64_t>(whole);
    return 0;
}

ssize_t ByteRangeMedia::Read(void* opaque, unsigned char* buffer, size_t length)
{
    auto* reader = static_cast<Reader*>(opaque);
    const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(length), reader->size - reader->place);
    if (wanted <= 0)
        return 0;  // the stretch's end is the media's end
    const auto tables = static_cast<int64_t>(reader->tables.size());
    if (reader->place < tables) {
        const int64_t part = std::min(wanted, tables - reader->place);
        std::copy_n(reader->tables.data() + reader->place, part, buffer);
        reader->place += part;
        return static_cast<ssize_t>(part);
    }
    const int64_t at = reader->first + reader->place - tables;
    const ByteRangeMedia& media = *reader->media;
    if (media.m_moves.empty()) {
        const ssize_t read = ::pread(reader->fd, buffer, static_cast<size_t>(wanted), at);
        if (read < 0)
            return -1;
        reader->place += read;
        return read;
    }
    // Whole packets are read, their clock joined, and the bytes asked given.
    const int64_t from = at - at % media.m_packetSize;
    std::vector<unsigned char> packets(static_cast<size_t>(
        (at + wanted - from + media.m_packetSize - 1) / media.m_packetSize * media.m_packetSize));
    const ssize_t read = ::pread(reader->fd, packets.data(), packets.size(), from);
    if (read < 0)
        return -1;
    media.JoinClock(packets.data(), read / media.m_packetSize, from, reader->pcr);
    const int64_t given = std::max<int64_t>(0, std::min<int64_t>(wanted, read - (at - from)));
    std::copy_n(packets.data() + (at - from), given, buffer);
    reader->place += given;
    return static_cast<ssize_t>(given);
}

int ByteRangeMedia::Seek(void* opaque, uint64_t offset)
{
    auto* reader = static_cast<Reader*>(opaque);
    if (offset > static_cast<uint64_t>(reader->size))
        return -1;
    reader->place = static_cast<int64_t>(offset);
    reader->pcr = -1;
    return 0;
}

void ByteRangeMedia::Close(void* opaque)
{
    auto* reader = static_cast<Reader*>(opaque);
    ::close(reader->fd);
    delete reader;
}
