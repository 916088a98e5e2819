// The measure's mapping between the time a picture plays at and the timestamp the file's packets
// carry for it, over a file whose clock jumps: each stretch of one clock plays after the one
// before it, whatever its own timestamps say.

#include <gtest/gtest.h>

#include <cmath>

#include "MediaTestSupport.h"
#include "media/MediaProbe.h"

using namespace mediatest;

namespace {

constexpr double kTsWrap = 8589934592.0 / 90000;  // 2^33 ticks of 90 kHz

// Two recordings joined byte by byte: the first stamped 100 to 104 s, the second 10 to 14 s (a clock
// set back), then a third stamped from just before the wrap of the 33-bit clock.
StreamEnds Joined()
{
    StreamEnds ends;
    ends.clockWrap = kTsWrap;
    ends.segments = {
        { 0, 4.0, 100.0, 0, 70000 },
        { 4.0, 4.0, 10.0, 70000, 140000 },
        { 8.0, 2.0, kTsWrap - 1.0, 140000, -1 },
    };
    ends.picture = ends.sound = 10;
    ends.pictureStart = ends.soundStart = 0;
    return ends;
}

}  // namespace

TEST(ClockSegment, PlayTimeAndFileTimeMapBothWaysAcrossJumps)
{
    const StreamEnds ends = Joined();
    struct Case { double play; size_t segment; double file; };
    const Case cases[] = {
        { 0.0, 0, 100.0 },
        { 3.96, 0, 103.96 },
        { 4.0, 1, 10.0 },           // the jump back: the second stretch starts where the first ended
        { 6.5, 1, 12.5 },
        { 8.0, 2, kTsWrap - 1.0 },
        { 9.5, 2, kTsWrap + 0.5 },  // runs on past the wrap
        { -0.5, 0, 99.5 },          // before the start: the first stretch's clock
        { 12.0, 2, kTsWrap + 3.0 }, // past the end: the last stretch's clock runs on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "play " << c.play);
        const SegmentTime file = ends.FileTimeAt(c.play);
        EXPECT_EQ(file.segment, c.segment);
        EXPECT_NEAR(file.fileSeconds, c.file, 1e-6);
        EXPECT_NEAR(ends.PlayTimeAt(file), c.play, 1e-6);
    }
}

TEST(ClockSegment, AFileTimeIsPlacedByItsStretchAndReadAcrossTheWrap)
{
    const StreamEnds ends = Joined();
    // 10 s and 100 s both lie in two stretches' ranges only by their stretch: the same number is
    // another moment in another stretch.
    EXPECT_NEAR(ends.PlayTimeAt({ 0, 101.0 }), 1.0, 1e-6);
    EXPECT_NEAR(ends.PlayTimeAt({ 1, 11.0 }), 5.0, 1e-6);
    // A timestamp the libraries read on past the wrap and one they read as wrapped are one time.
    EXPECT_NEAR(ends.PlayTimeAt({ 2, 0.5 }), 9.5, 1e-6);
    EXPECT_NEAR(ends.PlayTimeAt({ 2, kTsWrap + 0.5 }), 9.5, 1e-6);
    // 10 s read as the libraries read it across the whole file: 10 s plus one wrap.
    EXPECT_NEAR(ends.PlayTimeAt({ 1, 10.0 + kTsWrap }), 4.0, 1e-6);
}

TEST(ClockSegment, APacketsBytesTellItsStretch)
{
    const StreamEnds ends = Joined();
    struct Case { int64_t byte; size_t segment; };
    const Case cases[] = { { 0, 0 }, { 69999, 0 }, { 70000, 1 }, { 139999, 1 }, { 140000, 2 }, { 1 << 30, 2 } };
    for (const Case& c : cases)
        EXPECT_EQ(ends.SegmentAtByte(c.byte), c.segment) << "byte " << c.byte;
}

TEST(ClockSegment, AFileNotMeasuredMapsEveryTimeToItself)
{
    const StreamEnds none;
    EXPECT_FALSE(none.ClockJumps());
    EXPECT_EQ(none.FileTimeAt(3.5).segment, 0u);
    EXPECT_DOUBLE_EQ(none.FileTimeAt(3.5).fileSeconds, 3.5);
    EXPECT_DOUBLE_EQ(none.PlayTimeAt({ 0, 3.5 }), 3.5);
}

// A recording on one clock, here one that starts at 95,000 s, is one stretch that starts at the
// file's first timestamp and lasts as long as the file plays.
TEST(ClockSegment, AFileOnOneClockIsOneStretchFromItsFirstTimestamp)
{
    const std::string path = Folder() + "late clock.ts";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi "
                      "-i sine=duration=2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -output_ts_offset 95000 "
                      + ShellQuoted(path)));
    const StreamEnds ends = MediaProbe::MeasureStreams(Wide(path));
    ASSERT_EQ(ends.segments.size(), 1u);
    EXPECT_FALSE(ends.ClockJumps());
    EXPECT_NEAR(ends.clockWrap, kTsWrap, 1e-6);
    const ClockSegment& only = ends.segments[0];
    EXPECT_EQ(only.playStart, 0);
    EXPECT_NEAR(only.seconds, ends.Seconds(), 1e-9);
    EXPECT_GT(only.fileStart, 95000);
    EXPECT_LT(only.fileStart, 95002);
    EXPECT_NEAR(ends.PlayTimeAt({ 0, only.fileStart + 1.25 }), 1.25, 1e-6);
    EXPECT_NEAR(ends.FileTimeAt(1.25).fileSeconds, only.fileStart + 1.25, 1e-6);
}
