// Which frame a preview shows, told by its looks.
#include <gtest/gtest.h>

#include "media/ShownFrameTime.h"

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

}  // namespace

TEST(ShownFrameTime, TheLookalikeWinsAndOfEqualOnesTheNearestToTheClock)
{
    const std::vector<FrameCandidate> frames = {
        { 0, Marked(3) }, { 40, Marked(5) }, { 80, Marked(5) }, { 120, Marked(5) }, { 160, Marked(9) },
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
