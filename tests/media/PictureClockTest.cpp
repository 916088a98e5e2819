// Where a preview's media stands between libVLC's reports of its clock.
#include <gtest/gtest.h>

#include "media/PictureClock.h"

#include <memory>
#include <vector>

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
    enum class Step { Report, PlayerReport, Refused, Pause, Resume, Rate, End, Picture };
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
        // A transport stream's reader ends 0.7 s before its last picture is shown.
        { "libVLC's clock standing at its reader's end is not taken while the pictures read play out",
          { { Step::End, 0, 5983 }, { Step::PlayerReport, 0, 5167 }, { Step::PlayerReport, 300, 5266 },
            { Step::PlayerReport, 600, 5266 }, { Step::Picture, 700, 0 } },
          5867 },
        { "libVLC's clock standing at its reader's end keeps the clock running past a second without a report taken",
          { { Step::End, 0, 7966 }, { Step::PlayerReport, 0, 6800 }, { Step::PlayerReport, 300, 7000 },
            { Step::PlayerReport, 600, 7000 }, { Step::PlayerReport, 900, 7000 }, { Step::Picture, 1100, 0 } },
          7900 },
        { "a report behind the clock before the media's last second is taken",
          { { Step::End, 0, 5983 }, { Step::PlayerReport, 0, 3000 }, { Step::PlayerReport, 500, 3200 }, { Step::Picture, 600, 0 } },
          3300 },
        { "the report that lands a seek near the end is taken",
          { { Step::End, 0, 5983 }, { Step::Report, 0, 5500 }, { Step::PlayerReport, 700, 5300 }, { Step::Picture, 800, 0 } },
          5400 },
        { "the report after a seek refused near the end is taken",
          { { Step::End, 0, 5983 }, { Step::PlayerReport, 0, 5400 }, { Step::Report, 100, 5900 }, { Step::Refused, 110, 0 },
            { Step::PlayerReport, 300, 5500 }, { Step::Picture, 400, 0 } },
          5600 },
        { "soon after a seek, libVLC's time of the place it left is not taken",
          { { Step::Report, 0, 9047 }, { Step::PlayerReport, 200, 1100 }, { Step::Picture, 400, 0 } }, 9447 },
        { "libVLC's time near the place a seek asked is taken",
          { { Step::Report, 0, 9047 }, { Step::PlayerReport, 300, 9500 }, { Step::Picture, 400, 0 } }, 9600 },
        { "once libVLC told a time near the place, its clock is taken whatever it says",
          { { Step::Report, 0, 9047 }, { Step::PlayerReport, 300, 9500 }, { Step::PlayerReport, 400, 2000 }, { Step::Picture, 500, 0 } },
          2100 },
        { "long after a seek, libVLC's clock is taken whatever it says",
          { { Step::Report, 0, 9047 }, { Step::PlayerReport, 5100, 1000 }, { Step::Picture, 5200, 0 } }, 1100 },
        { "a seek libVLC refused: its clock is taken at once, where it plays on",
          { { Step::Report, 0, 8500 }, { Step::Refused, 10, 0 }, { Step::PlayerReport, 200, 1243 }, { Step::Picture, 300, 0 } },
          1343 },
        { "a refusal after libVLC told a time near the place is of no seek",
          { { Step::Report, 0, 9047 }, { Step::PlayerReport, 300, 9500 }, { Step::Refused, 350, 0 },
            { Step::PlayerReport, 400, 9600 }, { Step::Picture, 500, 0 } },
          9700 },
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
            case Step::Refused: clock.SeekRefused(); break;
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

// The pictures after a refused seek are of the place libVLC plays on at: its first report places
// them anew, and a report while paused waits for the play.
TEST(PictureClock, ARefusedSeekPlacesThePicturesAnewAtLibVlcsNextReport)
{
    PictureClock clock;
    clock.Restart(0);
    clock.Report(8500, At(0));
    EXPECT_EQ(clock.PlacedMs(), 8500);
    const uint64_t seek = clock.Placings();
    clock.SeekRefused();
    EXPECT_EQ(clock.Placings(), seek);
    clock.SetPaused(true, At(50));
    clock.ReportWhilePlaying(1200, At(100));
    EXPECT_EQ(clock.Placings(), seek) << "paused: no report is taken";
    clock.SetPaused(false, At(150));
    clock.ReportWhilePlaying(1250, At(200));
    EXPECT_EQ(clock.Placings(), seek + 1);
    EXPECT_EQ(clock.PlacedMs(), 1250) << "where libVLC plays on";
    clock.ReportWhilePlaying(1500, At(450));
    EXPECT_EQ(clock.Placings(), seek + 1) << "only the first report after the refusal places anew";
    EXPECT_EQ(clock.At(At(500)), 1550);
}

TEST(PictureClock, AnUnknownStartPlacesNothingUntilTheFirstReport)
{
    PictureClock clock;
    clock.Restart(-1);  // opened at a share of a length not read yet
    EXPECT_LT(clock.At(At(100)), 0);
    EXPECT_FALSE(clock.AfterLibVlcSeek());
    clock.Report(4000, At(200));
    EXPECT_EQ(clock.At(At(240)), 4040);
    EXPECT_TRUE(clock.AfterLibVlcSeek()) << "libVLC seeks there itself";
    // A new media forgets the old one's place, pause, rate, end and seek.
    clock.SetPaused(true, At(300));
    clock.SetRate(2.0f, At(300));
    clock.EndAt(10);
    clock.Restart(0);
    EXPECT_FALSE(clock.AfterLibVlcSeek());
    EXPECT_FALSE(clock.Paused());
    EXPECT_EQ(clock.At(At(1000)), 0);
    EXPECT_EQ(clock.At(At(1040)), 40);
}

// A picture shown to a sequence: when (0: not told), the clock then, its placing, and the time it is
// to be given.
struct ShownPicture {
    const char* what;
    int wall;
    int64_t clockMs;
    uint64_t placing;
    int64_t want;
};

void ExpectPlaced(PictureSequence& sequence, const std::vector<ShownPicture>& pictures, bool unshownMayBe = true)
{
    for (const ShownPicture& picture : pictures) {
        SCOPED_TRACE(picture.what);
        const Clock::time_point at = picture.wall > 0 ? At(picture.wall) : Clock::time_point {};
        EXPECT_EQ(sequence.Next(picture.clockMs, picture.placing, at, 1.0f, unshownMayBe), picture.want);
    }
}

// On a busy machine libVLC shows every picture, late: each follows the one before by a frame, never
// past the clock nor further behind it than libVLC shows a picture; a new placing starts at the clock.
TEST(PictureSequence, EachPictureFollowsTheOneBefore)
{
    PictureSequence sequence(40);
    ExpectPlaced(sequence, {
        { "the first picture is where the clock is", 0, 1000, 1, 1000 },
        { "the clock ran ahead: the next picture is a frame on", 0, 2500, 1, 1040 },
        { "and the next", 0, 2540, 1, 1080 },
        { "pictures that come quicker than the clock wait for it", 0, 1090, 1, 1090 },
        { "a seek places the next picture at the clock", 0, 5000, 2, 5000 },
        { "the count falls no further behind than a picture is shown late", 0, 20000, 2, 14000 },
        { "a clock not known places nothing", 0, -1, 2, -1 },
        { "and the next picture is where the clock is again", 0, 300, 2, 300 },
    });
    // The first picture came seconds late, counted from where the clock stood: its looks place it.
    PictureSequence late(40);
    EXPECT_EQ(late.Next(3000, 1), 3000);
    late.Found(0, 3000, 1000, 3000, 1);
    EXPECT_EQ(late.Next(3100, 1), 1040);
    late.Found(1, 1040, 1500, 3100, 2);
    EXPECT_EQ(late.Next(3200, 1), 1080) << "a picture found in another placing moves nothing";
    // A run from a key picture to a place, unseen: from the key picture's time, a frame a picture,
    // whatever the clock (a report that came before the first picture, or one that lags).
    PictureSequence run(40);
    EXPECT_EQ(run.NextInRun(7000, 3), 7000);
    EXPECT_EQ(run.NextInRun(7000, 3), 7040);
    EXPECT_EQ(run.NextInRun(7000, 3), 7080);
    EXPECT_EQ(run.Next(7100, 3), 7100) << "once seen, each picture waits for the clock again";
    PictureSequence unknownPace(0);
    EXPECT_EQ(unknownPace.Next(1000, 1), 1000);
    EXPECT_EQ(unknownPace.Next(2500, 1), 2500) << "without a frame's length every picture is where the clock is";
}

// libVLC's output leaves pictures unshown and tells of none: it shows the latest picture due. Once a
// picture found by its looks shows that, each picture is placed as far behind the clock as that one
// was; one found before its place tells the pictures come late again, each the next.
TEST(PictureSequence, PicturesLeftUnshownFollowTheClockOnceOneIsFound)
{
    PictureSequence sequence(40);
    int64_t clockMs = 1000;
    const auto next = [&] { return sequence.Next(clockMs += 100, 1); };
    EXPECT_EQ(sequence.Next(clockMs, 1), 1000);
    for (int picture = 1; picture <= 10; ++picture)
        next();
    EXPECT_EQ(sequence.Number(), 10u);
    EXPECT_FALSE(sequence.FollowsClock());
    sequence.Found(10, 1400, 1980, 2000, 1);
    EXPECT_TRUE(sequence.FollowsClock());
    EXPECT_EQ(next(), 2080) << "the next picture is as far behind the clock as the one found";
    EXPECT_EQ(next(), 2180);
    sequence.Found(12, 2180, 2170, 2200, 1);
    EXPECT_EQ(next(), 2270) << "a picture found near its place tells how far behind the clock they are";
    sequence.Found(13, 2270, 2100, 2300, 1);
    EXPECT_FALSE(sequence.FollowsClock());
    EXPECT_EQ(next(), 2140) << "one found before its place: each picture is a frame after the one before again";
    EXPECT_EQ(sequence.Next(5000, 2), 5000);
    EXPECT_EQ(sequence.Next(5100, 2), 5040);
    sequence.Found(1, 5040, 5100, 5100, 2);
    EXPECT_EQ(sequence.Next(5200, 2), 5140) << "a picture found a little past its count does not follow the clock";
}

// libVLC's output shows each picture at its time and, after a start at a place, leaves about one in
// three unshown: a picture that comes on the beat of the pictures two frames or more after the one
// before, while the count keeps up with the clock, is the frame nearest the clock. A late picture
// comes when it is decoded, off the beat, and is the next; so is every picture of a count more than
// two frames behind the clock, and every one once a picture of the placing was found late.
TEST(PictureSequence, APictureOnTheBeatPastUnshownOnesIsTheOneDueAtTheClock)
{
    const struct {
        const char* what;
        std::vector<ShownPicture> shown;
    } runs[] = {
        { "pictures of a start",
          { { "the first picture of a start is where the clock is", 1000, 2200, 1, 2200 },
            { "two frames on the beat: the one between went unshown", 1080, 2271, 1, 2280 },
            { "one frame on: the next, never past the clock", 1120, 2311, 1, 2311 },
            { "off the beat: a late picture, the next", 1217, 2408, 1, 2351 },
            { "two frames on the beat, a frame and a half behind: the frame nearest the clock", 1297, 2488, 1, 2471 },
            { "never further past the clock than half a frame", 1377, 2480, 1, 2500 } } },
        { "the clock read as a picture comes carries that moment's wake: two late wakes in a row put a "
          "count that kept up a few milliseconds past two frames behind the clock",
          { { "the first picture", 1000, 1000, 1, 1000 },
            { "woken late, off the beat: the next", 1090, 1090, 1, 1040 },
            { "again: the count two frames and 3 ms behind the clock", 1150, 1163, 1, 1080 },
            { "two frames on the beat: the frame nearest the clock", 1230, 1243, 1, 1240 } } },
        { "one shown late puts the next, shown at its time, off its beat: the one before the late one keeps it",
          { { "the first picture", 1000, 1000, 1, 1000 },
            { "two frames on the beat", 1080, 1080, 1, 1080 },
            { "shown 22 ms late: the next", 1182, 1182, 1, 1120 },
            { "four frames after the one before it: the frame nearest the clock", 1240, 1240, 1, 1240 } } },
        { "late pictures come at a pace of their own: 100 ms apart, each is off the beat of the one before "
          "and on that of the one before it, and each is the next",
          { { "the first picture", 1000, 1000, 1, 1000 },
            { "100 ms on", 1100, 1100, 1, 1040 },
            { "five frames after the one before it", 1200, 1200, 1, 1080 },
            { "and again", 1300, 1300, 1, 1120 } } },
        { "a count more than two frames behind the clock",
          { { "the first picture", 1000, 1000, 1, 1000 },
            { "a late picture", 1217, 1200, 1, 1040 },
            { "four frames behind the clock: late pictures, on the beat or not", 1297, 1280, 1, 1080 } } },
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        PictureSequence sequence(40);
        ExpectPlaced(sequence, run.shown);
    }
    PictureSequence late(40);
    EXPECT_EQ(late.Next(1000, 1, At(1000)), 1000);
    late.Found(0, 1000, 880, 1000, 1);
    EXPECT_EQ(late.Next(1080, 1, At(1080)), 920) << "once one was found late, a picture on the beat is the next too";
    // A seek lands on a picture at or before its place, shown at once: a first picture before the place
    // tells of pictures late only where it came later than the place's own picture would have.
    PictureSequence landed(40);
    EXPECT_EQ(landed.Next(1011, 1, At(1000)), 1011);
    landed.Found(0, 1011, 920, 1011, 1, 1000);
    EXPECT_EQ(landed.Next(1091, 1, At(1080)), 1080) << "a first picture two before the place, shown at once: the next on the beat is due";
    PictureSequence lateLanding(40);
    EXPECT_EQ(lateLanding.Next(3000, 1, At(1000)), 3000);
    lateLanding.Found(0, 3000, 960, 3000, 1, 1000);
    EXPECT_EQ(lateLanding.Next(3080, 1, At(1080)), 1000) << "a first picture two seconds after the place's: late, each the next";
    PictureSequence fast(40);
    EXPECT_EQ(fast.Next(1000, 1, At(1000), 2.0f), 1000);
    EXPECT_EQ(fast.Next(1080, 1, At(1040), 2.0f), 1080) << "at twice the rate, 40 ms are two frames";
}

// Started at its start or at a key picture, libVLC shows every picture: pictures decoded late beside
// busy work come when they are ready, and two gaps in a row can add up to whole frames. Such a
// picture is the next, not one due past unshown ones (placed at the clock, which runs ahead of late
// pictures, the count ran a frame further ahead with each, a third of a second within 0.2 s); after
// libVLC's own seek the same moments are pictures left unshown.
TEST(PictureSequence, WithoutLibVlcsOwnSeekAPictureOnTheBeatIsTheNext)
{
    // 1080i at 29.97 frames a second: the gaps of a busy machine's decoder after a start at a key picture.
    const std::vector<int> moments = { 1000, 1050, 1100, 1150, 1200, 1234, 1284, 1334 };
    const double frameMs = 1001.0 / 30;
    for (const bool libVlcSeeked : { false, true }) {
        SCOPED_TRACE(libVlcSeeked ? "after libVLC's own seek" : "started at a key picture");
        PictureSequence sequence(frameMs);
        int64_t ahead = 0;
        for (size_t i = 0; i < moments.size(); ++i) {
            const auto own = 2000 + std::llround(static_cast<double>(i) * frameMs);
            // The clock runs on from the place while the pictures come late.
            const int64_t placed = sequence.Next(2000 + moments[i] - moments[0], 1, At(moments[i]), 1.0f, libVlcSeeked);
            ahead = std::max<int64_t>(ahead, placed - own);
        }
        if (libVlcSeeked)
            EXPECT_GE(ahead, frameMs - 2) << "pictures on the beat two frames or more apart are due past unshown ones";
        else
            EXPECT_LE(ahead, 1) << "each picture is the next";
    }
}

// Once a picture of the placing was found at its count and the pictures have come on the beat for
// a while since, they come at their times: unshown ones that came off the beat (the first after a
// start come unevenly) put the count behind the clock, and the next on the beat two frames on is
// still the one due. Before any was found, or with fewer on the beat since the last off it, it is
// the next (late pictures come on the beat by chance, seldom several in a row).
TEST(PictureSequence, PicturesFoundAtTheirCountKeepTheCountWithTheClockPastUnevenOnes)
{
    const std::vector<ShownPicture> uneven = {
        { "off the beat", 1102, 1102, 1, 1040 },
        { "a frame on", 1143, 1143, 1, 1080 },
        { "off the beat again: the count is more than two frames behind", 1235, 1235, 1, 1120 },
        { "a frame on, on the beat", 1275, 1275, 1, 1160 },
        { "and again", 1315, 1315, 1, 1200 },
        { "and again", 1355, 1355, 1, 1240 },
    };
    const auto start = [&](bool found) {
        auto sequence = std::make_unique<PictureSequence>(40);
        ExpectPlaced(*sequence, { { "the first picture of a start", 1000, 1000, 1, 1000 } });
        if (found)
            sequence->Found(0, 1000, 1000, 1000, 1);
        ExpectPlaced(*sequence, uneven);
        return sequence;
    };
    const auto found = start(true);
    ExpectPlaced(*found, { { "a fourth on the beat", 1395, 1395, 1, 1280 },
                           { "two frames on the beat: the frame nearest the clock", 1475, 1475, 1, 1480 } });
    const auto fewOnTheBeat = start(true);
    ExpectPlaced(*fewOnTheBeat, { { "two frames on the beat after three: the next", 1435, 1435, 1, 1280 } });
    const auto notFound = start(false);
    ExpectPlaced(*notFound, { { "a fourth on the beat", 1395, 1395, 1, 1280 },
                              { "two frames on the beat, none found: the next", 1475, 1475, 1, 1320 } });
}

// A picture found by its looks counts those after it anew: a frame on each, and one that came on the
// beat as far past the one found as their moments lie apart, where that one came at its time.
TEST(PictureSequence, APictureFoundCountsThoseAfterItFromItsOwnMoment)
{
    // The pictures shown (each at the wall's millisecond and the clock's, and where it is placed), the
    // picture then found (its number, where it was counted, where it was found), and those after.
    const struct {
        const char* what;
        std::vector<ShownPicture> shown;
        uint64_t number;
        int64_t countedMs, foundMs;
        std::vector<ShownPicture> next;
    } cases[] = {
        { "every other picture unshown, the clock right, the first found where it was counted: the count "
          "stays with the pictures (counted a frame each, it fell behind and those after trailed)",
          { { "first", 1000, 2000, 1, 2000 }, { "due", 1080, 2080, 1, 2080 }, { "due", 1160, 2160, 1, 2160 } },
          0, 2000, 1997, { { "next", 1240, 2240, 1, 2237 } } },
        { "the clock 200 ms behind the pictures until its report moved it to them: one found on the beat "
          "places the pictures placed before the report wrongly and those after it rightly",
          { { "first", 1000, 7000, 1, 7000 }, { "due", 1080, 7080, 1, 7080 }, { "reported", 1160, 7360, 1, 7360 },
            { "due", 1240, 7440, 1, 7440 }, { "due", 1320, 7520, 1, 7520 } },
          1, 7080, 7280, { { "next", 1400, 7600, 1, 7600 } } },
        { "one found a frame after the one before (late pictures come so on a busy machine) marks no "
          "moment: libVLC's clock slows there, and the time since tells more than was played",
          { { "first", 1000, 1000, 1, 1000 }, { "a frame on", 1040, 1040, 1, 1040 }, { "due", 1120, 1120, 1, 1120 } },
          1, 1040, 1100, { { "next", 1210, 1200, 1, 1180 } } },
        { "one found that marks no moment leaves those placed as due since where they were (counted on a "
          "frame each from it, the count fell back by each picture unshown since)",
          { { "first", 1000, 1000, 1, 1000 }, { "a frame on", 1040, 1040, 1, 1040 }, { "due", 1120, 1120, 1, 1120 },
            { "due", 1200, 1200, 1, 1200 } },
          1, 1040, 1043, { { "a frame on", 1240, 1240, 1, 1240 } } },
        { "libVLC's first report of a start lags its pictures: the count keeps up through a stall after "
          "it (placed by the clock, it fell behind and never came within two frames of it again)",
          { { "first", 1000, 4500, 1, 4500 }, { "due", 1085, 4510, 1, 4530 } },
          0, 4500, 4503, { { "off the beat after a stall: the next", 1318, 4665, 1, 4623 }, { "on the beat: due", 1397, 4744, 1, 4743 } } },
        { "never more than two frames past where the clock placed it (the clock slower than the moments)",
          { { "first", 1000, 1000, 1, 1000 }, { "due", 1080, 1080, 1, 1080 }, { "due", 1320, 1160, 1, 1160 } },
          1, 1080, 1080, { { "next", 1363, 1500, 1, 1280 } } },
        { "late pictures come off the beat: those after the one found are a frame on each",
          { { "first", 1000, 3000, 1, 3000 }, { "late", 1097, 3100, 1, 3040 } },
          0, 3000, 2000, { { "next", 1180, 3200, 1, 2080 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PictureSequence sequence(40);
        ExpectPlaced(sequence, c.shown);
        sequence.Found(c.number, c.countedMs, c.foundMs, c.countedMs, 1);
        ExpectPlaced(sequence, c.next);
    }
}
