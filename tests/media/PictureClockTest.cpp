// Where a preview's media stands between libVLC's reports of its clock.
#include <gtest/gtest.h>

#include "media/PictureClock.h"

namespace {

using Clock = PictureClock::Clock;

Clock::time_point At(int ms)
{
    return Clock::time_point() + std::chrono::milliseconds(ms);
}

}  // namespace

TEST(PictureClock, APictureIsTheLastReportPlusThePlayingSince)
{
    // Each step happens at a wall time; `asked` is what a picture shown then is placed at.
    enum class Step { Report, PlayerReport, Pause, Resume, Rate, End, Picture };
    struct Case {
        const char* name;
        std::vector<std::tuple<Step, int, double>> steps;  // what, wall ms, value
        int64_t want;
    };
    const Case cases[] = {
        { "between two reports the picture moves on", { { Step::Report, 1000, 2500 }, { Step::Picture, 1240, 0 } }, 2740 },
        { "a later report replaces the earlier", { { Step::Report, 1000, 2500 }, { Step::Report, 1200, 2700 }, { Step::Picture, 1200, 0 } }, 2700 },
        { "the first picture starts the count from the start", { { Step::Picture, 300, 0 }, { Step::Picture, 420, 0 } }, 120 },
        { "paused, the picture stands", { { Step::Report, 0, 1000 }, { Step::Pause, 200, 0 }, { Step::Picture, 900, 0 } }, 1200 },
        { "resumed, it moves on from where it stood",
          { { Step::Report, 0, 1000 }, { Step::Pause, 200, 0 }, { Step::Resume, 900, 0 }, { Step::Picture, 1000, 0 } }, 1300 },
        { "a report while paused is where it stands (a seek)",
          { { Step::Report, 0, 1000 }, { Step::Pause, 200, 0 }, { Step::Report, 500, 6000 }, { Step::Picture, 900, 0 } }, 6000 },
        { "libVLC's clock reported just after a pause does not move the paused picture back",
          { { Step::Report, 0, 1000 }, { Step::Pause, 200, 0 }, { Step::PlayerReport, 250, 1100 }, { Step::Picture, 900, 0 } },
          1200 },
        { "libVLC's clock is taken while playing", { { Step::PlayerReport, 0, 1000 }, { Step::Picture, 100, 0 } }, 1100 },
        { "at double rate the media runs twice the wall time",
          { { Step::Report, 0, 1000 }, { Step::Rate, 100, 2.0 }, { Step::Picture, 300, 0 } }, 1500 },
        { "a stalled clock is never run past a second", { { Step::Report, 0, 1000 }, { Step::Picture, 5000, 0 } }, 2000 },
        { "a picture before the report it follows keeps the report", { { Step::Report, 500, 1000 }, { Step::Picture, 400, 0 } }, 1000 },
        { "the sound plays on past the last picture, which keeps its time",
          { { Step::End, 0, 1960 }, { Step::Report, 0, 2500 }, { Step::Picture, 100, 0 } }, 1960 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureClock clock;
        clock.Restart(0);
        int64_t placed = -2;
        for (const auto& [step, wall, value] : c.steps) {
            switch (step) {
            case Step::Report: clock.Report(static_cast<int64_t>(value), At(wall)); break;
            case Step::PlayerReport: clock.ReportWhilePlaying(static_cast<int64_t>(value), At(wall)); break;
            case Step::Pause: clock.SetPaused(true, At(wall)); break;
            case Step::Resume: clock.SetPaused(false, At(wall)); break;
            case Step::Rate: clock.SetRate(static_cast<float>(value), At(wall)); break;
            case Step::End: clock.EndAt(static_cast<int64_t>(value)); break;
            case Step::Picture: placed = clock.At(At(wall)); break;
            }
        }
        EXPECT_EQ(placed, c.want);
    }
}

TEST(PictureClock, AnUnknownStartPlacesNothingUntilTheFirstReport)
{
    PictureClock clock;
    clock.Restart(-1);  // opened at a share of a length not read yet
    EXPECT_LT(clock.At(At(100)), 0);
    clock.Report(4000, At(200));
    EXPECT_EQ(clock.At(At(240)), 4040);
    // A new media forgets the old one's place, pause, rate and end.
    clock.SetPaused(true, At(300));
    clock.SetRate(2.0f, At(300));
    clock.EndAt(10);
    clock.Restart(0);
    EXPECT_FALSE(clock.Paused());
    EXPECT_EQ(clock.At(At(1000)), 0);
    EXPECT_EQ(clock.At(At(1040)), 40);
}
