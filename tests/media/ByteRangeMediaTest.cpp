// The bytes libVLC is given for each stretch of a recording whose clock jumps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Given whole as if on one clock, a recording whose clock jumps (two recordings joined, or one
// recorder's with each stream jumping at its own byte, its pictures with B-frames or without) reads
// as a file of one clock: each picture's timestamp, and the sound's, where it plays on the measure's
// clock from the file's own start, and no picture or sound dropped.
TEST(ByteRangeMedia, ARecordingWhoseClockJumpsReadsWholeAsOnOneClock)
{
    for (const std::wstring& path : { JumpsForwardThenBack(), RecorderJumps(false), RecorderJumps(true) }) {
        SCOPED_TRACE(Narrow(path));
        ASSERT_FALSE(path.empty());
        const StreamEnds ends = MediaProbe::MeasureStreams(path);
        ASSERT_GE(ends.segments.size(), 3u);
        const std::vector<double> plays = FramePlayTimes(path, ends);
        std::ifstream in(Narrow(path), std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const ByteRangeMedia media(Narrow(path), 0, ends);
        int64_t pcr = -1;
        media.JoinClock(bytes.data(), static_cast<int64_t>(bytes.size()) / kPacket, 0, pcr);
        const std::string joined = Narrow(path) + ".joined.ts";
        std::ofstream(joined, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The times as a reader of the joined file tells them, from its first picture's.
        const auto times = [&](const char* stream) {
            std::vector<double> read;
            for (const std::string& line : ShellLines("ffprobe -v error -select_streams " + std::string(stream)
                                                      + " -show_entries packet=pts_time -of csv=p=0 " + ShellQuoted(joined)))
                if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
                    read.push_back(std::atof(line.c_str()));
            std::sort(read.begin(), read.end());
            return read;
        };
        const std::vector<double> pictures = times("v:0"), sound = times("a:0");
        ASSERT_EQ(pictures.size(), plays.size());
        for (size_t i = 0; i < plays.size(); ++i)
            ASSERT_NEAR(pictures[i] - pictures[0], plays[i] - plays[0], 0.001) << "picture " << i;
        ASSERT_FALSE(sound.empty());
        for (size_t i = 1; i < sound.size(); ++i)
            ASSERT_LT(sound[i] - sound[i - 1], 0.5) << "sound packet " << i;
        EXPECT_NEAR(sound.back() - pictures.back(), ends.sound - ends.picture, 0.1);
    }
}
