// Where the preview plays from: played again after a paused seek it goes on from the picture paused
// on, and a seek made while it plays shows the picture of the place asked first, in files that
// libVLC's own seek by time misses (an MPEG-TS, a recording whose clock jumps on and back). Every
// picture shows its number (tests/support/NumberedFrames.h), so each picture shown names its place.

#include "JumpingRecordings.h"
#include "MediaTestSupport.h"
#include "media/AVPlayer.h"
#include "media/MediaProbe.h"
#include "media/PictureFacts.h"
#include "media/PlayerOutputWindow.h"
#include "media/PlayerUI.h"
#include "platform/WinUser.h"
#include "platform/headless/HeadlessScreen.h"
#include "support/BusyLoops.h"
#include "support/NumberedFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hl = platform::headless;

namespace playerplace {

// Bound of every wait for libVLC: generous for a loaded machine; waits end once the answer is there.
constexpr int kLibVlcMs = 60000;
// Longer than a paused player keeps libVLC's paused media before it lets it go.
constexpr std::chrono::milliseconds kRested { 3000 };

using mediatest::PumpUntil;

// The numbered picture under a tone, `seconds` long at 25 frames a second, scaled to `size` (empty:
// 160x120), made into `name` by the encoder's `output` arguments once.
std::wstring NumberedClip(const std::string& name, int seconds, const std::string& size, const std::string& output)
{
    const std::string path = mediatest::Folder() + name;
    if (!mediatest::Exists(mediatest::Wide(path))) {
        const std::string duration = std::to_string(seconds);
        EXPECT_TRUE(mediatest::Shell(
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=c=gray:size=160x120:rate=25:duration=" + duration
            + ",geq=lum=if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16):cb=128:cr=128"
            + (size.empty() ? "" : ",scale=" + size + ":flags=neighbor") + "\" -f lavfi -i sine=duration=" + duration + " "
            + output + " " + mediatest::ShellQuoted(path)));
    }
    return mediatest::Wide(path);
}

// A recorder's MPEG-TS of the numbered picture: 6 s, a key picture every 12, its clock from 600 s.
// The muxer sends its clock 0.7 s ahead of the pictures it stamps, and libVLC's seek by that clock
// lands a second after the place asked.
std::wstring NumberedTransport()
{
    return NumberedClip("numbered.ts", 6, "",
                        "-c:v libx264 -preset ultrafast -g 12 -pix_fmt yuv420p -c:a aac -output_ts_offset 600 -f mpegts");
}

// The numbered picture at 1280x720 for 8 s, encoded by `encode` into `name`: libVLC scales it down
// to the preview, and after a start at a place leaves about one of its pictures in three unshown.
std::wstring NumberedLarge(const std::string& name, const std::string& encode)
{
    return NumberedClip(name, 8, "1280:720", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac " + encode);
}

// A camcorder's M2TS of the numbered picture at 1280x720: interlaced, AC-3 sound, its clock from 600 s.
std::wstring NumberedCamcorderClip()
{
    return NumberedLarge("numbered interlaced.m2ts", "-vf setfield=tff -g 12 -flags +ildct+ilme -x264opts tff=1 -c:a ac3 "
                                                     "-mpegts_m2ts_mode 1 -output_ts_offset 600 -f mpegts");
}

// A camcorder's full-HD interlaced M2TS at 29.97 frames a second, 8 s: a moving test picture with the
// numbered bars across its middle, a key picture every 15, AC-3 sound, its clock from 600 s.
std::wstring NumberedFullHdCamcorderClip()
{
    const std::string path = mediatest::Folder() + "numbered full hd.m2ts";
    if (!mediatest::Exists(mediatest::Wide(path))) {
        EXPECT_TRUE(mediatest::Shell(
            "ffmpeg -nostdin -loglevel error -y " + NumberedPicture(1920, 1080, "30000/1001", 8)
            + ",setfield=tff[v]\" -map \"[v]\" -map 2 -c:v libx264 -preset ultrafast -g 15 -flags +ildct+ilme -x264opts tff=1 "
              "-pix_fmt yuv420p -c:a ac3 -mpegts_m2ts_mode 1 -output_ts_offset 600 -f mpegts " + mediatest::ShellQuoted(path)));
    }
    return mediatest::Wide(path);
}

// A picture as the preview showed it: the number it carries and the time the player gave it.
struct Seen {
    int number;
    int64_t ms;
};

// The brightest green of a picture: the white bars of the number, unless an adjustment darkens them.
int Brightest(const VideoFrame& frame)
{
    int most = 0;
    for (const uint32_t pixel : frame.pixels)
        most = std::max<int>(most, (pixel >> 8) & 0xFF);
    return most;
}

class PlayerPlaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hl::Use());
        mediatest::Folder();  // HOME and TMPDIR point into the test's folder from here on
        m_host = mediatest::PreviewHostWindow(L"PlayerPlaceTestHost", 400, 300);
        ASSERT_NE(m_host, nullptr);
        m_control = mediatest::PreviewIn(m_host, { 0, 0, 160, 120 });
        ASSERT_NE(m_control, nullptr);
    }
    void TearDown() override
    {
        m_control.reset();  // the player first: its threads post to the host
        DestroyWindow(m_host);
        hl::PumpMessages();
    }

    CAVPlayer& Player() { return m_control->Player(); }

    // Opens `path` with its measure, as a page does, and waits for its first pictures.
    void Open(const std::wstring& path, const std::string& filter = "")
    {
        ASSERT_FALSE(path.empty());
        m_path = mediatest::Narrow(path);
        m_ends = MediaProbe::MeasureStreams(path);
        m_times = mediatest::FramePlayTimes(path, m_ends);
        ASSERT_FALSE(m_times.empty());
        std::optional<PictureFacts> facts = ReadPictureFacts(m_path);
        ASSERT_TRUE(facts);
        facts->streams = m_ends;
        ASSERT_TRUE(Player().OpenAndPlay(m_path, 0, filter.empty() ? "" : "--video-filter", filter, facts));
        ASSERT_TRUE(PumpUntil([&] { return Player().Frames()->FramesPublished() >= 5; }, kLibVlcMs));
    }

    int64_t TimeOf(int number) const { return static_cast<int64_t>(std::floor(m_times[number] * 1000 + 1e-6)); }

    // The first picture shown from now on whose number is not `old`'s, with the time the player
    // gives it; -1 when none comes.
    Seen NextPictureAfter(int old)
    {
        Seen seen { -1, -1 };
        PumpUntil([&] {
            const std::shared_ptr<const VideoFrame> shown = Player().Frames()->Latest();
            if (!shown || NumberShown(*shown) == old)
                return false;
            seen = { NumberShown(*shown), Player().ShownTimeMs() };
            return true;
        }, kLibVlcMs);
        return seen;
    }

    // Paused, sent to `ms` and shown its picture there: the picture's number.
    int PausedAt(int64_t ms)
    {
        Player().SetPlaybackTimeMs(static_cast<int>(ms));
        const int want = mediatest::FrameAt(m_times, ms / 1000.0);
        EXPECT_TRUE(PumpUntil([&] {
            const std::shared_ptr<const VideoFrame> shown = Player().Frames()->Latest();
            return Player().IsSeekShown() && NumberShown(*shown) == want && Player().IsShownTimeSettled();
        }, kLibVlcMs)) << "the paused seek to " << ms << " ms shows " << NumberShown(*Player().Frames()->Latest());
        return want;
    }

    // From the first picture near `ms` on, for two and a half seconds of play, each picture shown
    // names its own time within two frames, from half a second after that first picture.
    void ExpectOwnTimesFrom(int64_t ms)
    {
        const int want = mediatest::FrameAt(m_times, ms / 1000.0);
        std::chrono::steady_clock::time_point first {};
        ASSERT_TRUE(PumpUntil([&] {
            const std::shared_ptr<const VideoFrame> shown = Player().Frames()->Latest();
            first = std::chrono::steady_clock::now();
            return shown && NumberShown(*shown) >= want - 2 && NumberShown(*shown) <= want + 12;
        }, kLibVlcMs)) << "the place's pictures never came";
        int64_t worst = 0;
        int worstNumber = -1, looked = 0;
        PumpUntil([&] {
            const auto now = std::chrono::steady_clock::now();
            const std::shared_ptr<const VideoFrame> shown = Player().Frames()->Latest();
            const int64_t ms = Player().ShownTimeMs();
            const int number = shown ? NumberShown(*shown) : -1;
            // Only a time given while its picture stood, once the place's first picture is half a second old.
            if (number >= 0 && shown == Player().Frames()->Latest() && now - first >= std::chrono::milliseconds(500)
                && number < static_cast<int>(m_times.size())) {
                ++looked;
                if (std::llabs(ms - TimeOf(number)) > std::llabs(worst)) {
                    worst = ms - TimeOf(number);
                    worstNumber = number;
                }
            }
            return now - first >= std::chrono::milliseconds(2500);
        }, kLibVlcMs);
        EXPECT_GT(looked, 0);
        EXPECT_LE(std::llabs(worst), 83) << "picture " << worstNumber << " was given a time " << worst << " ms from its own";
    }

    HWND m_host { nullptr };
    std::unique_ptr<CPlayerUI> m_control;
    std::string m_path;
    StreamEnds m_ends;
    std::vector<double> m_times;
};

// Played again after a paused seek, at once or once the paused player has let libVLC go, the
// preview goes on with the picture after the one paused on, and names its time; libVLC's own seek
// to the paused picture's time lands a second further on in an MPEG-TS, and in a recording whose
// clock jumps, seconds before it (or, in a recorder's, at the start of the place's stretch).
TEST_F(PlayerPlaceTest, PlayAfterAPausedSeekGoesOnFromThePicturePausedOn)
{
    const struct {
        const char* name;
        std::wstring path;
        int64_t placeMs;
        bool rested;
        // The place is far from its key picture (35 pictures): on a loaded machine libVLC's decoder,
        // catching up, now and then paints the picture after it over the first one after the place.
        bool farFromKey = false;
    } cases[] = {
        { "MPEG-TS", NumberedTransport(), 3500, false },
        { "MPEG-TS, rested", NumberedTransport(), 2000, true },
        { "clock jumps on and back, last stretch", mediatest::JumpsForwardThenBack(), 9500, false },
        { "clock jumps on and back, first stretch, rested", mediatest::JumpsForwardThenBack(), 2700, true },
        // Written by one muxer run: a stretch's pictures before its first key picture are coded from
        // the pictures of the stretch before, where the key picture before the place lies.
        { "a recorder's clock jumps on, back and on", mediatest::RecorderJumps(), 3300, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.path);
        Player().PausePlayback();
        const int paused = PausedAt(c.placeMs);
        if (c.rested)
            std::this_thread::sleep_for(kRested);
        Player().ResumePlayback();
        const Seen next = NextPictureAfter(paused);
        EXPECT_TRUE(next.number == paused + 1 || (c.farFromKey && next.number == paused + 2))
            << "picture " << next.number << " after picture " << paused;
        if (next.number >= 0 && next.number < static_cast<int>(m_times.size())) {
            EXPECT_NEAR(next.ms, TimeOf(next.number), 40) << "picture " << next.number;
        }
        Player().StopPlayback();
    }
}

// A recorder's recording whose clock jumps on, back and on plays through each jump as it plays
// anywhere else: every picture (a busy machine may paint up to half a second over one another at a
// jump), each with its own time. Each stretch's pictures before its first key picture are coded from
// those of the stretch before: read a stretch at a time, they were never shown, and the picture
// before the jump stood for a whole stretch (a second and a half).
TEST_F(PlayerPlaceTest, ARecordersRecordingPlaysOnAcrossEachJump)
{
    Open(mediatest::RecorderJumps());
    int shown = NumberShown(*Player().Frames()->Latest());
    ASSERT_TRUE(PumpUntil([&] {
        const int number = NumberShown(*Player().Frames()->Latest());
        if (number != shown && number >= 0 && number < static_cast<int>(m_times.size())) {
            EXPECT_TRUE(number > shown && number <= shown + 12) << "picture " << number << " after " << shown;
            EXPECT_NEAR(Player().ShownTimeMs(), TimeOf(number), 45) << "picture " << number;
            shown = number;
        }
        return shown >= 125;  // past the last jump, at picture 113
    }, kLibVlcMs)) << "it stood on picture " << shown;
}

// A seek while it plays shows the picture of the place asked first (or the one after it), in each stretch of a recording
// whose clock jumps on and back, and names its time (libVLC's own seek there lands seconds early,
// or at the stretch's start).
TEST_F(PlayerPlaceTest, ASeekWhilePlayingShowsThePictureOfThePlaceFirst)
{
    Open(mediatest::JumpsForwardThenBack());
    // Places whose pictures number below 256, which the eight bars can tell apart.
    for (const int64_t ms : { 7200, 9600, 2200, 6000 }) {
        SCOPED_TRACE(ms);
        const int want = mediatest::FrameAt(m_times, ms / 1000.0);
        const int before = NumberShown(*Player().Frames()->Latest());
        Player().SetPlaybackTimeMs(static_cast<int>(ms));
        // The pictures of the place left may still come for a moment; the first of another place
        // is the one asked.
        Seen first { -1, -1 };
        ASSERT_TRUE(PumpUntil([&] {
            const std::shared_ptr<const VideoFrame> shown = Player().Frames()->Latest();
            const int number = NumberShown(*shown);
            if (number >= before && number <= before + 12)
                return false;
            first = { number, Player().ShownTimeMs() };
            return true;
        }, kLibVlcMs));
        // The place's picture, or on a loaded machine now and then the one after it (libVLC's first
        // picture of a media started again is then one on from the key picture it was given).
        EXPECT_TRUE(first.number == want || first.number == want + 1) << "picture " << first.number << " for " << want;
        if (first.number >= 0 && first.number < static_cast<int>(m_times.size())) {
            EXPECT_NEAR(first.ms, TimeOf(first.number), 40) << "picture " << first.number;
        }
        ASSERT_TRUE(PumpUntil([&] { return NumberShown(*Player().Frames()->Latest()) >= want + 3; }, kLibVlcMs));
    }
}

// What is set while the paused player rests (libVLC let go) holds once it plays again: a brightness
// below the middle darkens the white bars of the pictures that follow.
TEST_F(PlayerPlaceTest, ABrightnessSetWhileItRestsHoldsWhenItPlaysAgain)
{
    Open(NumberedTransport());
    Player().PausePlayback();
    const int paused = PausedAt(1000);
    std::this_thread::sleep_for(kRested);
    Player().SetBrightnessLevel(0.75f);
    Player().ResumePlayback();
    EXPECT_TRUE(PumpUntil([&] {
        const std::shared_ptr<const VideoFrame> shown = Player().Frames()->Latest();
        return NumberShown(*shown) > paused + 2 && Brightest(*shown) < 215;
    }, kLibVlcMs)) << "the pictures after it are as bright as before";
}

// A paused preview whose pictures libVLC filters shows the picture of a paused seek, names its time
// and lets libVLC go, as a plain one does: a turned picture is told by its looks too (it was not:
// the seek was made again and again, the player never rested).
TEST_F(PlayerPlaceTest, APausedPreviewLibVlcFiltersRestsOnThePictureOfItsSeek)
{
    const struct {
        const char* name;
        std::string filter;
        bool adjusted = false;
    } cases[] = {
        { "turned a quarter", "transform{type=90}" },
        { "turned half", "transform{type=180}" },
        { "adjusted", "", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(NumberedTransport(), c.filter);
        if (c.adjusted)
            Player().SetContrastLevel(1.2f);
        Player().PausePlayback();
        Player().SetPlaybackTimeMs(3000);
        EXPECT_TRUE(PumpUntil([&] { return Player().IsSeekShown() && Player().IsShownTimeSettled(); }, kLibVlcMs))
            << "the paused seek's picture is never taken for it";
        // libVLC's own seek in an MPEG-TS lands up to a second on.
        EXPECT_NEAR(Player().ShownTimeMs(), 3000, 1100);
        EXPECT_TRUE(PumpUntil([&] { return Player().IsResting(); }, kLibVlcMs)) << "the paused player keeps libVLC";
        Player().StopPlayback();
    }
}

// A paused preview whose pictures libVLC adjusts (the adjust page's) lets libVLC go too, and its
// next paused seek shows the place with what was set before it rested: the brightness, the shape.
TEST_F(PlayerPlaceTest, AnAdjustedPreviewRestsAndKeepsWhatWasSetAtTheNextPausedSeek)
{
    Open(NumberedTransport());
    Player().SetBrightnessLevel(0.75f);
    Player().SetDisplayAspect("16:9");
    Player().PausePlayback();
    ASSERT_TRUE(PumpUntil([&] { return Player().IsResting(); }, kLibVlcMs)) << "the paused player keeps libVLC";
    const int want = mediatest::FrameAt(m_times, 4.0);
    Player().SetPlaybackTimeMs(4000);
    std::shared_ptr<const VideoFrame> shown;
    ASSERT_TRUE(PumpUntil([&] {
        shown = Player().Frames()->Latest();
        return std::abs(NumberShown(*shown) - want) <= 25;
    }, kLibVlcMs)) << "the paused seek shows picture " << NumberShown(*Player().Frames()->Latest());
    EXPECT_LT(Brightest(*shown), 215) << "picture " << NumberShown(*shown) << " is as bright as before";
    EXPECT_NEAR(Player().Frames()->DisplayAspect(), 16.0 / 9, 1e-3);
}

// After a seek while playing, and after play again once a paused player has let libVLC go, each
// picture the preview shows names its own time: libVLC leaves about one picture in three unshown
// after such a start, and a count of a frame a picture fell a second behind in three (the label
// trailing the picture, and paused, naming a picture a second before the one on screen).
TEST_F(PlayerPlaceTest, EachPictureNamesItsOwnTimeAfterASeekWhilePlayingAndAfterARest)
{
    const struct {
        const char* name;
        std::wstring path;
    } clips[] = {
        { "Matroska written to a pipe", NumberedLarge("numbered piped.mkv", "-g 250 -bf 2 -f matroska - >") },
        { "MP4", NumberedLarge("numbered large.mp4", "-g 50") },
        { "a camcorder's interlaced M2TS", NumberedCamcorderClip() },
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.name);
        Open(clip.path);
        Player().SetPlaybackTimeMs(1000);
        ExpectOwnTimesFrom(1000);
        Player().PausePlayback();
        PausedAt(4200);
        std::this_thread::sleep_for(kRested);
        Player().ResumePlayback();
        ExpectOwnTimesFrom(4200);
        Player().StopPlayback();
    }
}

// Played to its end, a transport stream's last pictures name their own times too: libVLC's reader
// reaches the end of a recorder's MPEG-TS or a camcorder's M2TS up to a second before the last
// picture is shown, and its clock stands there meanwhile (the count fell 0.5 s behind the pictures,
// and the last picture was left with a time 0.5 s before its own). So in a recording whose clock
// jumps, whose header names a length that spans the jumps: the page's measure says where it ends.
TEST_F(PlayerPlaceTest, ATransportStreamsLastPicturesNameTheirOwnTimes)
{
    const struct {
        const char* name;
        std::wstring path;
    } clips[] = {
        { "a recorder's MPEG-TS", NumberedTransport() },
        { "a camcorder's interlaced M2TS", NumberedCamcorderClip() },
        { "a recorder's recording whose clock jumps on, back and on", mediatest::RecorderJumps() },
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.name);
        Open(clip.path);
        const auto last = static_cast<int64_t>(m_times.back() * 1000);
        Player().SetPlaybackTimeMs(static_cast<int>(last - 1500));
        ExpectOwnTimesFrom(last - 1500);
        // libVLC may leave the very last pictures unshown.
        const int shown = NumberShown(*Player().Frames()->Latest());
        EXPECT_GE(shown, static_cast<int>(m_times.size()) - 5) << "it stood at picture " << shown;
        Player().StopPlayback();
    }
}

// Beside busy work libVLC's decoder shows a large interlaced picture when it has it, late and
// unevenly, and two gaps in a row can add up to whole frames. A transport stream seeked while it plays
// starts at the key picture before the place, where libVLC leaves no picture unshown: each picture is
// the next. (Taken for one due past unshown ones and placed at the clock, which runs ahead of late
// pictures, the count ran a frame further ahead with each such picture, a third of a second at worst.)
TEST_F(PlayerPlaceTest, AFullHdCamcorderClipBesideBusyWorkNamesEachPicturesTimeAfterASeekWhilePlaying)
{
    const std::wstring clip = NumberedFullHdCamcorderClip();
    m_control.reset();
    DestroyWindow(m_host);
    m_host = mediatest::PreviewHostWindow(L"PlayerPlaceTestFullHdHost", 1000, 600);
    m_control = mediatest::PreviewIn(m_host, { 0, 0, 883, 497 });  // a page's preview at 150 %
    ASSERT_NE(m_control, nullptr);
    const testsupport::BusyLoops busy;
    Open(clip);
    for (const int64_t place : { 2000, 4500 }) {
        SCOPED_TRACE(place);
        Player().SetPlaybackTimeMs(static_cast<int>(place));
        ExpectOwnTimesFrom(place);
    }
    Player().StopPlayback();
}

}  // namespace playerplace
