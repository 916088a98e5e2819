// Which frame a preview shows, told by its looks.
#include <gtest/gtest.h>

#include <fstream>

#include "MediaTestSupport.h"
#include "media/FrameReader.h"
#include "media/MediaLibraries.h"
#include "media/MediaProbe.h"
#include "media/ShownFrameTime.h"
#include "support/NumberedFrames.h"

#include <cmath>

namespace {

// A grid of one level with one brighter row of cells.
LuminanceGrid Marked(int row, float level = 60)
{
    LuminanceGrid grid;
    grid.fill(level);
    for (int x = 0; x < kShownGridSide; ++x)
        grid[row * kShownGridSide + x] = level + 120;
    return grid;
}

// Black and white cells in turn: like none of the marked grids.
LuminanceGrid Checkered()
{
    LuminanceGrid grid;
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = ((i + i / kShownGridSide) % 2) * 255.0f;
    return grid;
}

// The 160x120 picture of `path` at `ms`, decoded by the encoder as a preview would show it.
bool DecodeSmallFrame(const std::string& path, int64_t ms, VideoFrame& frame)
{
    using namespace mediatest;
    const std::string raw = Folder() + "shown frame.bgra";
    if (!Shell("ffmpeg -nostdin -loglevel error -y -ss " + std::to_string(ms / 1000.0) + " -i " + ShellQuoted(path)
               + " -frames:v 1 -f rawvideo -pix_fmt bgra " + ShellQuoted(raw)))
        return false;
    std::ifstream file(raw, std::ios::binary);
    frame.width = 160;
    frame.height = 120;
    frame.pixels.resize(160 * 120);
    return static_cast<bool>(file.read(reinterpret_cast<char*>(frame.pixels.data()), frame.pixels.size() * 4));
}

}  // namespace

TEST(ShownFrameTime, TheLookalikeWinsAndOfEqualOnesTheNearestToTheClock)
{
    // The next picture after a marked one, a little brighter in one corner.
    LuminanceGrid next = Marked(9);
    next[0] += 40;
    const std::vector<FrameCandidate> frames = {
        { 0, Marked(3) }, { 40, Marked(5) }, { 80, Marked(5) }, { 120, Marked(5) }, { 160, Marked(9) }, { 200, next },
    };
    const struct {
        const char* name;
        LuminanceGrid shown;
        int64_t clockMs;
        int want;
    } cases[] = {
        { "one alike, far from the clock", Marked(3), 500, 0 },
        { "one alike, the clock elsewhere", Marked(9), 0, 4 },
        { "a still run: the one nearest the clock", Marked(5), 90, 2 },
        { "a still run, the clock before it", Marked(5), 0, 1 },
        { "brighter all over is the same picture", Marked(9, 100), 0, 4 },
        { "the next picture differs a little: the clock nearer it does not take it", Marked(9), 200, 4 },
        { "and is found itself", next, 160, 5 },
        { "nothing alike", Checkered(), 40, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClosestCandidate(c.shown, frames, c.clockMs), c.want);
    }
    EXPECT_EQ(ClosestCandidate(Marked(3), {}, 0), -1);
}

TEST(ShownFrameTime, AShownFrameIsReducedByItsLuminance)
{
    VideoFrame frame;
    frame.width = 32;
    frame.height = 32;
    frame.pixels.assign(32 * 32, 0xFF000000u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            frame.pixels[y * 32 + x] = 0xFFFFFFFFu;  // the top left quarter white
    const LuminanceGrid grid = GridOfShownFrame(frame);
    EXPECT_NEAR(grid[0], 255, 1);
    EXPECT_NEAR(grid[kShownGridSide / 2 - 1], 255, 1);
    EXPECT_NEAR(grid[kShownGridSide / 2], 0, 1);
    EXPECT_NEAR(grid[kShownGridSide * kShownGridSide - 1], 0, 1);
}

// A frame is found at its time on the file's own clock, from its first packet, whatever its
// timestamps: a camcorder's MPEG-TS whose clock starts at 95,000 s, or wraps past 2^33 ticks between
// its first sound and its first picture, holds the MP4's pictures at the MP4's times from its
// first picture, whether the preview's clock is near the picture or seconds past it.
TEST(ShownFrameTime, TimesCountFromTheFirstPictureWhateverTheTimestamps)
{
    using namespace mediatest;
    const std::string reference = Folder() + "shown reference.mp4";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'color=c=gray:size=160x120:rate=25:duration=3,"
                      "geq=lum=if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16):cb=128:cr=128' "  // the frame's number in bars
                      "-f lavfi -i sine=duration=3 -c:v libx264 -preset ultrafast -g 12 -pix_fmt yuv420p -c:a aac "
                      + ShellQuoted(reference)));
    for (const char* offset : { "95000", "95442.33" }) {
        SCOPED_TRACE(offset);
        const std::string transport = Folder() + "shown " + offset + ".ts";
        ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -i " + ShellQuoted(reference) + " -c copy -output_ts_offset "
                          + offset + " " + ShellQuoted(transport)));
        const double pictureStart = MediaProbe::MeasureStreams(Wide(transport)).pictureStart;
        ASSERT_GE(pictureStart, 0);
        for (const int64_t ms : { 600, 2000, 2800 }) {
            VideoFrame shown;
            ASSERT_TRUE(DecodeSmallFrame(reference, ms, shown));
            // Searched from a third of a second away: only its looks can name it; and from seconds
            // ahead of it, as a preview's clock runs on a busy machine that shows its pictures late.
            for (const int64_t clockMs : { ms + 300, ms + 4000 }) {
                const std::optional<int64_t> found = TimeOf(MatchShownFrame(transport, shown, clockMs));
                ASSERT_TRUE(found.has_value()) << ms << " ms, clock at " << clockMs;
                EXPECT_NEAR(*found, ms + pictureStart * 1000, 1) << ms << " ms, clock at " << clockMs;
            }
        }
    }
}

// A preview seconds late on a busy machine shows a picture its clock is far past. Near the clock,
// in a scene that moves slowly, pictures only look like it: the picture itself is found further
// back.
TEST(ShownFrameTime, ALatePictureIsFoundBehindPicturesThatOnlyLookLikeIt)
{
    using namespace mediatest;
    const std::string path = Folder() + "shown slow box.mp4";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'color=c=gray:size=160x120:rate=25:duration=8,"
                      "geq=lum=if(between(X\\,T*15\\,T*15+40)*between(Y\\,40\\,80)\\,235\\,128):cb=128:cr=128' "
                      "-c:v libx264 -preset ultrafast -g 12 -pix_fmt yuv420p " + ShellQuoted(path)));
    const int64_t ms = 2000;
    VideoFrame shown;
    ASSERT_TRUE(DecodeSmallFrame(path, ms, shown));
    for (const int64_t late : { 0, 2500, 4000 }) {
        const std::optional<int64_t> found = TimeOf(MatchShownFrame(path, shown, ms + late));
        ASSERT_TRUE(found.has_value()) << "clock " << late << " ms ahead";
        EXPECT_NEAR(*found, ms, 1) << "clock " << late << " ms ahead";
    }
}

// A paused preview's own pictures come from one reader kept open from seek to seek: each shows the
// first picture at or after the place asked, ahead of the last (read on), behind it, or far off,
// in an MP4 and in a camcorder's M2TS (whose seek by the packets' clock lands now and then on the
// packet after the key picture asked; decoding from there would give the next key picture's). Each
// picture is decoded from the key picture before it: at most one group of pictures is read.
TEST(ShownFrameTime, AReaderKeptOpenShowsThePictureOfEachPlaceAsked)
{
    using namespace mediatest;
    const std::string mp4 = Folder() + "kept open.mp4", transport = Folder() + "kept open.m2ts";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'color=c=gray:size=160x120:rate=25:duration=8,"
                      "geq=lum=if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16):cb=128:cr=128' -f lavfi -i sine=duration=8 "
                      "-c:v libx264 -preset ultrafast -g 12 -pix_fmt yuv420p -c:a aac " + ShellQuoted(mp4)));
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -i " + ShellQuoted(mp4) + " -c copy -output_ts_offset 600 "
                      "-mpegts_m2ts_mode 1 -f mpegts " + ShellQuoted(transport)));
    for (const std::string& path : { mp4, transport }) {
        SCOPED_TRACE(path);
        const StreamEnds measured = MediaProbe::MeasureStreams(Wide(path));
        const int64_t first = std::llround(measured.pictureStart * 1000);
        FrameReader reader(*MediaLibraries(), path, measured);
        ASSERT_TRUE(reader.Open());
        // Frame n starts at first + 40 n: a place between two pictures asks for the later one.
        for (const int64_t ms : { 5000, 5130, 5400, 1000, 6990, 520, 7200, 3000 }) {
            SCOPED_TRACE(ms);
            const std::shared_ptr<VideoFrame> picture = DecodePictureAt(reader, first + ms, { 160, 120 }, 0);
            ASSERT_TRUE(picture);
            const int want = static_cast<int>((ms + 39) / 40);
            EXPECT_EQ(NumberShown(*picture), want % 256);
            EXPECT_NEAR(picture->ms, first + want * 40, 1);
        }
        // A decode a newer place replaced gives up.
        EXPECT_FALSE(DecodePictureAt(reader, first + 4000, { 160, 120 }, 0, [] { return true; }));
    }
}
