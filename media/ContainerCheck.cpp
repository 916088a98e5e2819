#include "media/ContainerCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/Path.h"

namespace containercheck {

// Walks that follow a file's chain of boxes or chunks give up here (a fragmented MP4, a file that
// is no container): no evidence either way.
constexpr int kMostLinks = 4096;
// A Matroska seek head, and an FLV's metadata, are read at most this far.
constexpr size_t kLongestHeadRead = 16384;

ContainerVerdict Whole()
{
    return { ContainerState::Whole, {} };
}

ContainerVerdict Broken(std::string why)
{
    return { ContainerState::Broken, std::move(why) };
}

ContainerVerdict Unknown()
{
    return {};
}

// The file's bytes, read where asked: a read at an offset, never the file through.
class FileBytes {
public:
    explicit FileBytes(const std::wstring& path)
        : m_fd(::open(platform::ToPosixPath(path).c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat info {};
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode))
            m_size = static_cast<uint64_t>(info.st_size);
    }
    ~FileBytes()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    uint64_t Size() const { return m_size; }

    // `count` bytes at `offset`; empty when the file does not hold them all.
    std::vector<uint8_t> Read(uint64_t offset, size_t count) const
    {
        if (offset > m_size || count > m_size - offset)
            return {};
        std::vector<uint8_t> bytes(count);
        for (size_t done = 0; done < count;) {
            const ssize_t got = ::pread(m_fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
            if (got <= 0)
                return {};
            done += static_cast<size_t>(got);
        }
        return bytes;
    }

    // The bytes at `offset` equal `expected`.
    bool Holds(uint64_t offset, std::string_view expected) const
    {
        const std::vector<uint8_t> bytes = Read(offset, expected.size());
        return !bytes.empty() && std::memcmp(bytes.data(), expected.data(), expected.size()) == 0;
    }

private:
    int m_fd;
    uint64_t m_size = 0;
};

uint64_t BigEndian(const uint8_t* bytes, size_t count)
{
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

uint64_t LittleEndian(const uint8_t* bytes, size_t count)
{
    uint64_t value = 0;
    for (size_t i = count; i > 0; --i)
        value = value << 8 | bytes[i - 1];
    return value;
}

// ---- MP4, MOV, M4V: boxes of a 32-bit size (1: a 64-bit size follows; 0: to the file's end) ----

ContainerVerdict CheckIsoMedia(const FileBytes& file)
{
    bool index = false;
    uint64_t at = 0;
    for (int links = 0; at < file.Size(); ++links) {
        if (links == kMostLinks)
            return Unknown();
        const std::vector<uint8_t> head = file.Read(at, 16);
        const std::vector<uint8_t> shortHead = head.empty() ? file.Read(at, 8) : head;
        if (shortHead.empty())
            return Broken("a box's head is cut off at byte " + std::to_string(at));
        uint64_t size = BigEndian(shortHead.data(), 4);
        uint64_t headSize = 8;
        if (size == 1) {
            if (head.empty())
                return Broken("a box's size is cut off at byte " + std::to_string(at));
            size = BigEndian(head.data() + 8, 8);
            headSize = 16;
        } else if (size == 0) {
            size = file.Size() - at;
        }
        if (size < headSize)
            return Broken("a box of " + std::to_string(size) + " bytes at byte " + std::to_string(at));
        if (size > file.Size() - at)
            return Broken("a box at byte " + std::to_string(at) + " runs past the file's end");
        index = index || std::memcmp(shortHead.data() + 4, "moov", 4) == 0;
        at += size;
    }
    return index ? Whole() : Broken("no index (moov)");
}

// ---- Matroska, WebM: EBML elements, each an ID and a size of 1 to 8 bytes ----

constexpr uint32_t kSegmentId = 0x18538067;
constexpr uint32_t kSeekHeadId = 0x114D9B74;
constexpr uint32_t kSeekId = 0x4DBB;
constexpr uint32_t kSeekIdId = 0x53AB;
constexpr uint32_t kSeekPositionId = 0x53AC;
constexpr uint32_t kCuesId = 0x1C53BB6B;
constexpr uint64_t kUnknownSize = ~0ULL;
// How many of a segment's first elements may come before its seek head.
constexpr int kSeekHeadAmong = 8;

struct Element {
    uint32_t id = 0;
    uint64_t size = 0;      // kUnknownSize: unknown
    uint64_t dataStart = 0;  // in the file
    bool read = false;
};

// The length of a number whose first byte is `first`: one more than its leading zero bits.
size_t VintLength(uint8_t first)
{
    size_t length = 1;
    for (uint8_t mask = 0x80; length <= 8 && !(first & mask); mask >>= 1)
        ++length;
    return length;
}

// The element whose head is at `at` of `bytes` (which start at `base` in the file).
Element ElementAt(const std::vector<uint8_t>& bytes, size_t at, uint64_t base)
{
    Element element;
    if (at >= bytes.size())
        return element;
    const size_t idLength = VintLength(bytes[at]);
    if (idLength > 4 || at + idLength >= bytes.size())
        return element;
    const size_t sizeLength = VintLength(bytes[at + idLength]);
    if (sizeLength > 8 || at + idLength + sizeLength > bytes.size())
        return element;
    element.id = static_cast<uint32_t>(BigEndian(&bytes[at], idLength));
    const uint64_t marker = 1ULL << (7 * sizeLength);
    const uint64_t size = BigEndian(&bytes[at + idLength], sizeLength) & (marker - 1);
    element.size = size == marker - 1 ? kUnknownSize : size;
    element.dataStart = base + at + idLength + sizeLength;
    element.read = true;
    return element;
}

// The element was read, has a known size and ends at or before `end`.
bool Within(const Element& element, uint64_t end)
{
    return element.read && element.size != kUnknownSize && element.dataStart <= end && element.size <= end - element.dataStart;
}

Element ElementInFile(const FileBytes& file, uint64_t at)
{
    const uint64_t left = at < file.Size() ? file.Size() - at : 0;
    return ElementAt(file.Read(at, static_cast<size_t>(std::min<uint64_t>(12, left))), 0, at);
}

// Where the seek head in `bytes` (a seek head's data) places the index, from the segment's start;
// -1 where it names none.
int64_t CuesPosition(const std::vector<uint8_t>& bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        const Element seek = ElementAt(bytes, at, 0);
        if (!seek.read || seek.size == kUnknownSize || seek.dataStart + seek.size > bytes.size())
            return -1;
        if (seek.id == kSeekId) {
            uint32_t named = 0;
            int64_t position = -1;
            for (size_t in = static_cast<size_t>(seek.dataStart); in < seek.dataStart + seek.size;) {
                const Element field = ElementAt(bytes, in, 0);
                if (!field.read || field.size > 8 || field.dataStart + field.size > seek.dataStart + seek.size)
                    break;
                const uint64_t value = BigEndian(bytes.data() + field.dataStart, static_cast<size_t>(field.size));
                if (field.id == kSeekIdId)
                    named = static_cast<uint32_t>(value);
                else if (field.id == kSeekPositionId)
                    position = static_cast<int64_t>(value);
                in = static_cast<size_t>(field.dataStart + field.size);
            }
            if (named == kCuesId)
                return position;
        }
        at = static_cast<size_t>(seek.dataStart + seek.size);
    }
    return -1;
}

ContainerVerdict CheckMatroska(const FileBytes& file)
{
    const Element header = ElementInFile(file, 0);
    if (!header.read || header.size == kUnknownSize)
        return Broken("no EBML header");
    const Element segment = ElementInFile(file, header.dataStart + header.size);
    if (!segment.read || segment.id != kSegmentId)
        return Broken("no segment after the EBML header");
    if (segment.size == kUnknownSize)
        return Broken("the segment's size was never written");
    if (segment.size > file.Size() - segment.dataStart)
        return Broken("the segment ends past the file's end");
    const uint64_t segmentEnd = segment.dataStart + segment.size;
    // The seek head is among the segment's first elements, where a muxer reserved room for it.
    uint64_t at = segment.dataStart;
    Element child;
    for (int n = 0; n < kSeekHeadAmong && at < segmentEnd && child.id != kSeekHeadId; ++n) {
        child = ElementInFile(file, at);
        if (!Within(child, segmentEnd))
            return Broken("an element at byte " + std::to_string(at) + " runs past the segment's end");
        at = child.dataStart + child.size;
    }
    if (child.id != kSeekHeadId)
        return Whole();  // nothing says where an index would be
    const size_t seekHeadBytes = static_cast<size_t>(std::min<uint64_t>(child.size, kLongestHeadRead));
    const int64_t cues = CuesPosition(file.Read(child.dataStart, seekHeadBytes));
    if (cues < 0)
        return Whole();
    const Element index = static_cast<uint64_t>(cues) < segment.size ? ElementInFile(file, segment.dataStart + cues) : Element {};
    if (index.id != kCuesId || !Within(index, segmentEnd))
        return Broken("no index (Cues) where the seek head places it");
    return Whole();
}

// ---- FLV: a header, then tags, each followed by its own size ----

constexpr size_t kFlvTagHead = 11;

// The "filesize" of the metadata tag's data `bytes` (AMF0: "onMetaData" and an array of named
// values); -1 where it gives none.
double FlvMetadataFileSize(const std::vector<uint8_t>& bytes)
{
    constexpr std::string_view kName("\x02\x00\x0AonMetaData\x08", 14);
    if (bytes.size() < kName.size() + 4 || std::memcmp(bytes.data(), kName.data(), kName.size()) != 0)
        return -1;
    for (size_t at = kName.size() + 4; at + 2 < bytes.size();) {
        const size_t nameLength = static_cast<size_t>(BigEndian(&bytes[at], 2));
        const size_t value = at + 2 + nameLength;
        if (value >= bytes.size())
            return -1;
        const std::string_view name(reinterpret_cast<const char*>(&bytes[at + 2]), nameLength);
        const uint8_t type = bytes[value];
        if (type == 0 && value + 9 <= bytes.size()) {  // a number: a big-endian double
            const uint64_t raw = BigEndian(&bytes[value + 1], 8);
            double number = 0;
            std::memcpy(&number, &raw, sizeof number);
            if (name == "filesize")
                return number;
            at = value + 9;
        } else if (type == 1) {  // a boolean
            at = value + 2;
        } else if (type == 2 && value + 3 <= bytes.size()) {  // a short string
            at = value + 3 + static_cast<size_t>(BigEndian(&bytes[value + 1], 2));
        } else {
            return -1;
        }
    }
    return -1;
}

ContainerVerdict CheckFlv(const FileBytes& file)
{
    const std::vector<uint8_t> header = file.Read(0, 9);
    if (header.empty())
        return Broken("the header is cut off");
    const uint64_t firstTag = BigEndian(&header[5], 4) + 4;  // after the header and the size of no tag before it
    const std::vector<uint8_t> last = file.Read(file.Size() - std::min<uint64_t>(4, file.Size()), 4);
    const uint64_t lastTagSize = last.empty() ? 0 : BigEndian(last.data(), 4);
    if (lastTagSize < kFlvTagHead || lastTagSize + 4 > file.Size() - std::min(file.Size(), firstTag))
        return Broken("the file does not end in a whole tag");
    const std::vector<uint8_t> tag = file.Read(file.Size() - 4 - lastTagSize, kFlvTagHead);
    const uint8_t type = tag.empty() ? 0 : tag[0] & 0x1F;
    if ((type != 8 && type != 9 && type != 18) || BigEndian(&tag[1], 3) + kFlvTagHead != lastTagSize)
        return Broken("the last tag is cut off");
    // The metadata comes first; its "filesize" is written when the muxer closes the file.
    const std::vector<uint8_t> metadataHead = file.Read(firstTag, kFlvTagHead);
    if (metadataHead.empty() || (metadataHead[0] & 0x1F) != 18)
        return Whole();
    const size_t metadataBytes = static_cast<size_t>(std::min<uint64_t>(BigEndian(&metadataHead[1], 3), kLongestHeadRead));
    const double fileSize = FlvMetadataFileSize(file.Read(firstTag + kFlvTagHead, metadataBytes));
    if (fileSize > static_cast<double>(file.Size()))
        return Broken("the header says " + std::to_string(fileSize) + " bytes");
    return Whole();
}

// ---- AVI: RIFF chunks of a 32-bit little-endian size, padded to even sizes ----

ContainerVerdict CheckAvi(const FileBytes& file)
{
    bool index = false;
    for (uint64_t at = 0, links = 0; at < file.Size(); ++links) {
        if (links == kMostLinks)
            return Unknown();
        const std::vector<uint8_t> head = file.Read(at, 12);
        if (head.empty() || std::memcmp(head.data(), "RIFF", 4) != 0)
            return Broken("no RIFF chunk at byte " + std::to_string(at));
        const uint64_t end = at + 8 + LittleEndian(&head[4], 4);
        if (end > file.Size())
            return Broken("a RIFF chunk at byte " + std::to_string(at) + " runs past the file's end");
        int parts = 0;
        for (uint64_t in = at + 12; at == 0 && in + 8 <= end && !index;) {  // the first chunk's parts: idx1 among them
            if (++parts == kMostLinks)
                return Unknown();
            const std::vector<uint8_t> part = file.Read(in, 8);
            if (part.empty())
                return Broken("the file cannot be read at byte " + std::to_string(in));
            index = index || std::memcmp(part.data(), "idx1", 4) == 0;
            in += 8 + LittleEndian(&part[4], 4);
            in += in % 2;
        }
        at = end + end % 2;
    }
    return index ? Whole() : Broken("no index (idx1)");
}

// ---- WMV (ASF): a header of objects; its file properties give the file's size ----

constexpr std::array<uint8_t, 16> kAsfHeader = { 0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C };
constexpr std::array<uint8_t, 16> kAsfFileProperties = { 0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                         0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65 };
constexpr size_t kAsfObjectHead = 24;
constexpr uint32_t kAsfBroadcast = 1;  // the file properties' sizes are not valid

ContainerVerdict CheckAsf(const FileBytes& file)
{
    const std::vector<uint8_t> header = file.Read(0, 30);
    if (header.empty())
        return Broken("the header is cut off");
    const uint64_t headerEnd = LittleEndian(&header[16], 8);
    int objects = 0;
    for (uint64_t at = 30; at + kAsfObjectHead <= headerEnd && at < file.Size();) {
        if (++objects == kMostLinks)
            return Unknown();
        const std::vector<uint8_t> object = file.Read(at, kAsfObjectHead + 68);
        if (object.empty())
            return Broken("the header is cut off");
        if (std::memcmp(object.data(), kAsfFileProperties.data(), 16) == 0) {
            if (LittleEndian(&object[88], 4) & kAsfBroadcast)
                return Unknown();
            const uint64_t size = LittleEndian(&object[40], 8);
            if (size == 0 || size > file.Size())
                return Broken("the header says " + std::to_string(size) + " bytes");
            return Whole();
        }
        const uint64_t objectSize = LittleEndian(&object[16], 8);
        if (objectSize < kAsfObjectHead || objectSize > headerEnd - at)
            return Broken("a header object of " + std::to_string(objectSize) + " bytes");
        at += objectSize;
    }
    return Broken("no file properties in the header");
}

// ---- MPEG transport streams: packets of 188 bytes, or 192 with a time before each ----

ContainerVerdict CheckTransportStream(const FileBytes& file, uint64_t packet, uint64_t sync)
{
    if (file.Size() % packet != 0 || !file.Holds(file.Size() - packet + sync, "\x47"))
        return Broken("the last packet is cut off");
    return Whole();
}

// ---- GIF, PNG, JPEG: a picture of the size its head gives, to the format's end mark ----

// The size a JPEG's frame header gives, found among its first segments: width and height, or 0.
bool JpegHasSize(const FileBytes& file)
{
    uint64_t at = 2;  // after the start of image
    for (int links = 0; links < kMostLinks; ++links) {
        const std::vector<uint8_t> segment = file.Read(at, 9);
        if (segment.empty() || segment[0] != 0xFF)
            return false;
        const uint8_t marker = segment[1];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return BigEndian(&segment[5], 2) > 0 && BigEndian(&segment[7], 2) > 0;
        at += 2 + BigEndian(&segment[2], 2);
    }
    return false;
}

ContainerVerdict CheckPicture(const FileBytes& file, bool sized, std::string_view endMark)
{
    if (!sized)
        return Broken("the head gives the picture no size");
    if (file.Size() < endMark.size() || !file.Holds(file.Size() - endMark.size(), endMark))
        return Broken("the file does not end in its end mark");
    return Whole();
}

}  // namespace containercheck

ContainerVerdict CheckContainer(const std::wstring& path)
{
    using namespace containercheck;
    const FileBytes file(path);
    if (!file.IsOpen())
        return Broken("the file cannot be opened");
    if (file.Holds(4, "ftyp"))
        return CheckIsoMedia(file);
    if (file.Holds(0, "\x1A\x45\xDF\xA3"))
        return CheckMatroska(file);
    if (file.Holds(0, "FLV\x01"))
        return CheckFlv(file);
    if (file.Holds(0, "RIFF") && file.Holds(8, "AVI "))
        return CheckAvi(file);
    if (file.Holds(0, std::string_view(reinterpret_cast<const char*>(kAsfHeader.data()), kAsfHeader.size())))
        return CheckAsf(file);
    if (file.Holds(0, "GIF8")) {  // before the transport streams: "G" is their sync byte
        const std::vector<uint8_t> screen = file.Read(6, 4);
        return CheckPicture(file, !screen.empty() && LittleEndian(&screen[0], 2) > 0 && LittleEndian(&screen[2], 2) > 0, "\x3B");
    }
    if (file.Holds(0, "\x47") && (file.Size() < 2 * 188 || file.Holds(188, "\x47")))
        return CheckTransportStream(file, 188, 0);
    if (file.Holds(4, "\x47") && file.Holds(196, "\x47"))
        return CheckTransportStream(file, 192, 4);
    if (file.Holds(0, "\x89PNG\r\n\x1A\n")) {
        const std::vector<uint8_t> header = file.Read(12, 12);  // the first chunk's name, then the picture's size
        const bool sized = !header.empty() && std::memcmp(header.data(), "IHDR", 4) == 0 && BigEndian(&header[4], 4) > 0
            && BigEndian(&header[8], 4) > 0;
        return CheckPicture(file, sized, std::string_view("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
    }
    if (file.Holds(0, "\xFF\xD8\xFF"))
        return CheckPicture(file, JpegHasSize(file), "\xFF\xD9");
    return Unknown();
}
