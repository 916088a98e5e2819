/*
 * Tests EncoderStatusParser, which takes an encoder's output in chunks cut anywhere, passes each
 * positive position in seconds to a sink, and after Finish gives the last message lines and an
 * account of seconds and bytes. The cases feed status lines split mid-word, message lines that
 * merely contain "time=" or "size=", and long lines with no line end. They also cover the static
 * ParseClock on its own and a sink that stops the parse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/EncoderStatusParser.h"

namespace {

// Uses a fresh parser for each call and feeds the chunks in order. Finish follows, as at a run's
// end, so a last line with no line end is parsed too.
std::vector<float> ParseAll(const std::vector<std::string>& chunks)
{
    std::vector<float> seen;
    EncoderStatusParser parser;
    // The sink returns true, so every position is collected; SinkStopsTheParse shows that false
    // ends the parse.
    const auto sink = [&](float seconds) { seen.push_back(seconds); return true; };
    for (const std::string& chunk : chunks)
        parser.Feed(chunk, sink);
    parser.Finish(sink);
    return seen;
}

}  // namespace

TEST(EncoderStatusParser, PositionsFromStatusText)
{
    struct Case { const char* name; std::vector<std::string> chunks; std::vector<float> want; };
    // Worked values: 01:02:03.50 is 3600 + 120 + 3.5 = 3723.5. Zero and negative positions give
    // nothing, and neither do "Duration:", creation_time or a "time=" inside a message line. Both
    // '\r' and '\n' end a line.
    const Case cases[] = {
        { "hours, minutes and seconds with their fraction", { "frame=1 time=01:02:03.50 bitrate=1.0kbits/s\r" }, { 3723.5f } },
        { "half a second is progress", { "time=00:00:00.50 bitrate=N/A\r" }, { 0.5f } },
        { "zero is no progress", { "time=00:00:00.00 bitrate=N/A\r" }, {} },
        { "N/A is skipped", { "size=N/A time=N/A bitrate=N/A speed=N/A\r" }, {} },
        { "negative start is no progress", { "time=-00:00:00.02 bitrate=N/A\r" }, {} },
        { "summary bitrate before the first time",
          { "  Duration: 00:00:04.00, start: 0.000000, bitrate: 380 kb/s\nframe=5 time=00:00:02.00 bitrate=9k\r" },
          { 2 } },
        { "creation_time metadata is not a position",
          { "    creation_time   : 2024-01-01T00:00:00.000000Z\n  Duration: 00:00:04.00, bitrate: 1 kb/s\n" }, {} },
        { "a name with a time in a message before the status line",
          { "Output #0, mp4, to 'timelapse time=1.mp4':\nframe=5 time=00:00:02.00 bitrate=9k\r" }, { 2 } },
        { "several lines in one chunk", { "time=00:00:01.00 bitrate=1\rtime=00:00:02.00 bitrate=1\r" }, { 1, 2 } },
        { "a line cut inside its time", { "frame=1 time=00:0", "0:03.00 bitrate=2k\r" }, { 3 } },
        { "a line cut inside bitrate", { "time=00:00:04.00 bit", "rate=2k\r" }, { 4 } },
        { "last line without a line end", { "time=00:00:05.00 bitrate=2k" }, { 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseAll(c.chunks), c.want);
    }
}

TEST(EncoderStatusParser, ClockNeedsExactlyThreePieces)
{
    // 00:01:05.12 is 60 + 5.12 = 65.12. Text after the clock is ignored, and the minus sign is
    // kept here; only the feed drops negatives. Two or four pieces give -1.
    EXPECT_FLOAT_EQ(EncoderStatusParser::ParseClock("00:01:05.12 bitra"), 65.12f);
    EXPECT_FLOAT_EQ(EncoderStatusParser::ParseClock("-00:00:00.02 "), -0.02f);
    EXPECT_EQ(EncoderStatusParser::ParseClock("01:05.12 "), -1.0f);
    EXPECT_EQ(EncoderStatusParser::ParseClock("1:2:3:4"), -1.0f);
}

// What the encoder wrote, read by read, cutting a 4K picture on a busy machine: its first whole
// second took a quarter of a minute, and the positions before it are what the progress box has.
TEST(EncoderStatusParser, ASlowEncodeMovesBeforeItsFirstWholeSecond)
{
    // Real reads cut lines anywhere, as in "minor_version   : " then "512\n". Only the five status
    // lines carry positions, all under 1.25 seconds.
    const std::vector<std::string> captured = {
        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'src4k.mp4':\n",
        "    minor_version   : ",
        "512\n    compatible_brands: isomiso2avc1mp41\n  Duration: 00:00:20.00, start: 0.000000, bitrate: 60813 kb/s\n",
        "Press [q] to stop, [?] for help\n",
        "[libx264 @ 0x55c067409280] ",
        "using SAR=1/1\n",
        "frame=    1 fps=0.1 q=0.0 size=       0kB time=00:00:00.23 bitrate=   1.7kbits/s speed=0.0203x    \r",
        "frame=    3 fps=0.2 q=0.0 size=       0kB time=00:00:00.32 bitrate=   1.2kbits/s speed=0.0237x    \r",
        "frame=    9 fps=0.6 q=0.0 size=       0kB time=00:00:00.51 bitrate=   0.8kbits/s speed=0.0321x    \r",
        "frame=   19 fps=0.7 q=0.0 size=       0kB time=00:00:00.85 bitrate=   0.4kbits/s speed=0.0329x    \r",
        "frame=   31 fps=1.1 q=20.0 size=    2048kB time=00:00:01.25 bitrate=13380.6kbits/s speed=0.0428x    \r",
    };
    const std::vector<float> seen = ParseAll(captured);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_FLOAT_EQ(seen.front(), 0.23f);
    EXPECT_FLOAT_EQ(seen.back(), 1.25f);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(EncoderStatusParser, SinkStopsTheParse)
{
    EncoderStatusParser parser;
    std::vector<float> seen;
    // The sink refuses the first position, so the second line is never reported and Feed returns
    // false.
    const bool more = parser.Feed("time=00:00:01.00 bitrate=1\rtime=00:00:02.00 bitrate=1\r",
                                  [&](float s) { seen.push_back(s); return false; });
    EXPECT_FALSE(more);
    EXPECT_EQ(seen, std::vector<float>({ 1 }));
}

TEST(EncoderStatusParser, EndlessLineIsParsedNotHoarded)
{
    std::vector<float> seen;
    EncoderStatusParser parser;
    // 5000 characters with no line end. The position arrives from Feed alone, without Finish, so
    // an overlong line is parsed rather than held back until it ends.
    std::string noise(5000, 'x');
    parser.Feed(noise + " time=00:00:07.00 bitrate=1", [&](float s) { seen.push_back(s); return true; });
    EXPECT_EQ(seen, std::vector<float>({ 7 }));
}

// The lines that are no status lines are kept, the last ones only, whatever the chunks cut.
TEST(EncoderStatusParser, KeepsTheLastMessageLines)
{
    EncoderStatusParser parser;
    const auto none = [](float) { return true; };
    // The message lines are "Input #0", the trailer error, kKeptLines - 2 statistics lines and the
    // closing error: kKeptLines + 1 in all, so the oldest drops off. Status lines are not kept,
    // and text split across chunks ("File too" + " large") is rejoined.
    parser.Feed("Input #0, mov\nframe=1 time=00:00:01.00 bitrate=1k\rframe=2 time=00:00:02.00 bit", none);
    parser.Feed("rate=1k\rError writing trailer of out.mp4: File too", none);
    parser.Feed(" large\r\n", none);
    for (size_t i = 0; i < EncoderStatusParser::kKeptLines - 2; ++i)
        parser.Feed("[libx264 @ 0x1] statistics " + std::to_string(i) + "\n", none);
    parser.Feed("Error closing file out.mp4: File too large", none);
    parser.Finish(none);
    const std::vector<std::string> lines = parser.LastLines();
    ASSERT_EQ(lines.size(), EncoderStatusParser::kKeptLines);
    EXPECT_EQ(lines.front(), "Error writing trailer of out.mp4: File too large");  // "Input #0" fell off
    EXPECT_EQ(lines.back(), "Error closing file out.mp4: File too large");
}

// The encoder's account of its file: the last position and the last size its status lines gave,
// in the units each version of the encoder writes them in; "N/A" says nothing and keeps what was said.
TEST(EncoderStatusParser, AccountOfTheFileFromTheLastStatusLine)
{
    struct Case { const char* name; std::vector<std::string> chunks; double seconds; long long bytes; };
    // kB and KiB both count 1024 bytes, MiB 1024 × 1024, so 1.5MiB is 1536 × 1024. The closing
    // line's Lsize counts as a size, and 00:01:48.00 is 108 seconds.
    const Case cases[] = {
        { "nothing said", { "Input #0, mov, from 'a.mp4':\n" }, -1, -1 },
        { "the closing line", { "frame=9 size=   12kB time=00:00:01.00 bitrate=1k\rframe=50 Lsize=  2048kB time=00:00:04.20 bitrate=9k\n" },
          4.2, 2048LL * 1024 },
        { "in KiB", { "size=     512KiB time=00:01:48.00 bitrate=1k\r" }, 108, 512LL * 1024 },
        { "in MiB with a fraction", { "size=1.5MiB time=00:00:02.00 bitrate=1k\r" }, 2, 1536LL * 1024 },
        { "N/A keeps what was said", { "size= 3kB time=00:00:02.00 bitrate=1k\rsize=N/A time=N/A bitrate=N/A\r" }, 2, 3LL * 1024 },
        { "a picture's size N/A", { "frame=1 Lsize=N/A time=00:00:00.04 bitrate=N/A\n" }, 0.04, -1 },
        { "a size named in a message is none", { "Output #0, to 'size=9kB.mp4':\nframe=1 time=00:00:01.00 bitrate=1k\r" }, 1, -1 },
    };
    // Both account fields stay -1 when no status line gave them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderStatusParser parser;
        const auto sink = [](float) { return true; };
        for (const std::string& chunk : c.chunks)
            parser.Feed(chunk, sink);
        parser.Finish(sink);
        // Seconds are compared within 0.001, since 4.2 or 0.04 read from text need not equal the
        // double literal exactly.
        EXPECT_NEAR(parser.Account().seconds, c.seconds, 0.001);
        EXPECT_EQ(parser.Account().bytes, c.bytes);
    }
}
