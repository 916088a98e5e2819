#include "media/ByteRangeMedia.h"

#include "media/MediaLibraries.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// One open of the stretch: the file, the tables read before its bytes, and where the next read
// starts, from the first byte of the tables.
struct Reader {
    int fd;
    std::string tables;
    int64_t first;
    int64_t size;  // the tables and the bytes
    int64_t place = 0;
};

constexpr uint8_t kSync = 0x47;
constexpr int64_t kTablesBackAtMost = 16;  // packets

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

}  // namespace

ByteRangeMedia::ByteRangeMedia(std::string path, int64_t first, int64_t end, int64_t tablesAt)
    : m_path(std::move(path))
    , m_first(std::max<int64_t>(0, first))
    , m_end(end)
    , m_tablesAt(tablesAt)
{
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
    *reader = new Reader { fd, std::move(tables), first, whole };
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
    const ssize_t read = ::pread(reader->fd, buffer, static_cast<size_t>(wanted), reader->first + reader->place - tables);
    if (read < 0)
        return -1;
    reader->place += read;
    return read;
}

int ByteRangeMedia::Seek(void* opaque, uint64_t offset)
{
    auto* reader = static_cast<Reader*>(opaque);
    if (offset > static_cast<uint64_t>(reader->size))
        return -1;
    reader->place = static_cast<int64_t>(offset);
    return 0;
}

void ByteRangeMedia::Close(void* opaque)
{
    auto* reader = static_cast<Reader*>(opaque);
    ::close(reader->fd);
    delete reader;
}
