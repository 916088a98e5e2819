// The bytes libVLC is given for each stretch of a recording whose clock jumps.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "JumpingRecordings.h"
#include "MediaTestSupport.h"
#include "media/ByteRangeMedia.h"
#include "media/MediaProbe.h"

using namespace mediatest;

namespace {

constexpr int64_t kPacket = 188;
// The tables the muxer writes before each key picture: the service, the programs and the program's
// streams.
const std::vector<int> kTablePids { 0x11, 0x0, 0x1000 };

// The packet id of the transport packet at `at`, or -1 when no packet starts there.
int PidAt(int fd, int64_t at)
{
    unsigned char head[3] {};
    if (::pread(fd, head, sizeof(head), at) != static_cast<ssize_t>(sizeof(head)) || head[0] != 0x47)
        return -1;
    return ((head[1] & 0x1f) << 8) | head[2];
}

}  // namespace

// Each stretch is read to its end, and from the stream tables written just before its first picture:
// without them libVLC finds the stretch's streams only at their next repetition, past its first key
// picture, and the preview skips a second of pictures after the jump.
TEST(ByteRangeMedia, AStretchIsReadFromTheStreamTablesWrittenBeforeIt)
{
    const std::wstring path = JumpsBack();
    ASSERT_FALSE(path.empty());
    const StreamEnds ends = MediaProbe::MeasureStreams(path);
    ASSERT_EQ(ends.segments.size(), 2u);
    const int64_t fileSize = static_cast<int64_t>(std::filesystem::file_size(Narrow(path)));
    const int fd = ::open(Narrow(path).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const ClockSegment& stretch : ends.segments) {
        SCOPED_TRACE(stretch.firstByte);
        const ByteRangeMedia media(Narrow(path), stretch.firstByte, stretch.endByte);
        int64_t first = -1, size = -1;
        ASSERT_TRUE(media.BytesRead(fd, first, size));
        EXPECT_EQ(first + size, stretch.endByte < 0 ? fileSize : stretch.endByte);
        if (stretch.firstByte == 0) {
            EXPECT_EQ(first, 0);
            continue;
        }
        std::vector<int> before;
        for (int64_t at = first; at < stretch.firstByte; at += kPacket)
            before.push_back(PidAt(fd, at));
        EXPECT_EQ(before, kTablePids) << "read from byte " << first;
    }
    ::close(fd);
}

// A range that starts inside a stretch, at a packet with no tables written just before it (the
// preview started again at a key picture there), is read after the tables that open its stretch:
// without them libVLC would not know the packets' streams until the tables come again.
TEST(ByteRangeMedia, ARangeInsideAStretchIsReadAfterTheTablesThatOpenIt)
{
    const std::wstring path = JumpsBack();
    ASSERT_FALSE(path.empty());
    const StreamEnds ends = MediaProbe::MeasureStreams(path);
    ASSERT_EQ(ends.segments.size(), 2u);
    const int fd = ::open(Narrow(path).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const ClockSegment& stretch : ends.segments) {
        SCOPED_TRACE(stretch.firstByte);
        // A packet well inside the stretch that no table packet comes just before.
        int64_t inside = stretch.firstByte + 40 * kPacket;
        while (PidAt(fd, inside - kPacket) == 0 || PidAt(fd, inside - kPacket) == 0x1000 || PidAt(fd, inside - kPacket) == 0x11)
            inside += kPacket;
        const ByteRangeMedia media(Narrow(path), inside, stretch.endByte, stretch.firstByte);
        int64_t first = -1, size = -1;
        ASSERT_TRUE(media.BytesRead(fd, first, size));
        EXPECT_EQ(first, inside);
        const std::string tables = media.TablesBefore(fd, first);
        std::vector<int> pids;
        for (size_t at = 0; at + kPacket <= tables.size(); at += kPacket)
            pids.push_back(((tables[at + 1] & 0x1f) << 8) | static_cast<unsigned char>(tables[at + 2]));
        EXPECT_EQ(pids, kTablePids);
        // The stretch's own start reads its tables where they lie.
        EXPECT_TRUE(ByteRangeMedia(Narrow(path), stretch.firstByte, stretch.endByte, stretch.firstByte).TablesBefore(fd, stretch.firstByte).empty());
    }
    ::close(fd);
}
