// The preview plays a recording whose clock goes back (two recordings joined byte by byte, the
// second stamped earlier) as it plays: its pictures come in their order across the jump, the
// player's time follows them, and a pause or a seek after the jump lands after it. The frames are
// numbered on through both recordings, so each picture shown names its place.

#include "JumpingRecordings.h"
#include "MediaTestSupport.h"
#include "media/AVPlayer.h"
#include "media/MediaProbe.h"
#include "media/PictureFacts.h"
#include "media/PlayerOutputWindow.h"
#include "media/PlayerUI.h"
#include "platform/WinUser.h"
#include "platform/headless/HeadlessScreen.h"
#include "support/NumberedFrames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace hl = platform::headless;
using Clock = std::chrono::steady_clock;

namespace jumpplayer {

// Bound of every wait for libVLC: generous for a loaded machine; waits end once the answer is there.
constexpr int kLibVlcMs = 60000;
// libVLC's clock places a playing picture up to half a second from its own time on a quiet machine,
// near a second on a loaded one; a time left behind at the jump is seconds away.
constexpr int64_t kPlacedWithinMs = 3000;

using mediatest::PumpUntil;

// A picture as the preview showed it: the number it carries and the time the player gave it.
struct Seen {
    int number;
    int64_t ms;
};

class JumpPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hl::Use());
        mediatest::Folder();  // HOME and TMPDIR point into the test's folder from here on
        m_host = mediatest::PreviewHostWindow(L"JumpPlayerTestHost", 400, 300);
        ASSERT_NE(m_host, nullptr);
        m_control = mediatest::PreviewIn(m_host, { 0, 0, 160, 120 });
        ASSERT_NE(m_control, nullptr);

        m_path = mediatest::Narrow(mediatest::JumpsBack());
        ASSERT_FALSE(m_path.empty());
        m_ends = MediaProbe::MeasureStreams(mediatest::Wide(m_path));
        ASSERT_EQ(m_ends.segments.size(), 2u);
        m_times = mediatest::FramePlayTimes(mediatest::Wide(m_path), m_ends);
        ASSERT_EQ(m_times.size(), 2u * mediatest::kRecordingFrames);
    }
    void TearDown() override
    {
        m_control.reset();  // the player first: its threads post to the host
        DestroyWindow(m_host);
        hl::PumpMessages();
    }

    CAVPlayer& Player() { return m_control->Player(); }

    // Opens the recording with its measure, as a page does.
    bool Open()
    {
        std::optional<PictureFacts> facts = ReadPictureFacts(m_path);
        if (!facts)
            return false;
        facts->lastMs = std::llround(m_ends.lastPicture * 1000);
        facts->streams = m_ends;
        return Player().OpenAndPlay(m_path, 0, "", "", facts);
    }

    // The pictures shown from now until one numbered `until` or later, each with the time the
    // player answered for it.
    std::vector<Seen> WatchUntil(int until)
    {
        std::vector<Seen> seen;
        uint64_t last = 0;
        PumpUntil([&] {
            const std::shared_ptr<const VideoFrame> shown = Player().Frames()->Latest();
            if (!shown || shown->serial == last)
                return false;
            last = shown->serial;
            seen.push_back({ NumberShown(*shown), Player().ShownTimeMs() });
            return seen.back().number >= until;
        }, kLibVlcMs);
        return seen;
    }

    // Each picture after the first goes on from the one before (a picture or two back at most), and
    // carries a time near its own where `timed` (libVLC's clock, just after a seek while playing,
    // places pictures seconds away in any MPEG-TS file: only a paused picture's time is exact then).
    void ExpectInPlayOrder(const std::vector<Seen>& seen, int until, bool timed = true)
    {
        ASSERT_FALSE(seen.empty());
        EXPECT_GE(seen.back().number, until) << "the preview did not play on to picture " << until;
        for (size_t i = 0; i < seen.size(); ++i) {
            const Seen& picture = seen[i];
            ASSERT_GE(picture.number, 0);
            ASSERT_LT(picture.number, static_cast<int>(m_times.size()));
            if (i > 0) {
                EXPECT_GE(picture.number, seen[i - 1].number - 2) << "picture " << i << " went back";
            }
            if (!timed)
                continue;
            EXPECT_NEAR(picture.ms, m_times[picture.number] * 1000, kPlacedWithinMs) << "picture " << picture.number;
            // A picture of the second recording is timed in it, whatever the load.
            if (picture.number >= mediatest::kRecordingFrames) {
                EXPECT_GE(picture.ms, std::llround(m_ends.segments[1].playStart * 1000) - 40) << "picture " << picture.number;
            }
        }
    }

    // Paused, the picture on screen and its time are one, to the frame.
    void ExpectPausedAfterTheJump()
    {
        Player().PausePlayback();
        ASSERT_TRUE(PumpUntil([&] { return !Player().IsPlaybackActive(); }, kLibVlcMs));
        std::shared_ptr<const VideoFrame> paused;
        int64_t found = -1;
        ASSERT_TRUE(PumpUntil([&] {
            paused = Player().Frames()->Latest();
            found = Player().ShownPictureTimeMs();
            return Player().IsShownTimeSettled() && Player().Frames()->Latest()->serial == paused->serial;
        }, kLibVlcMs));
        const int number = NumberShown(*paused);
        EXPECT_GE(number, mediatest::kRecordingFrames) << "paused before the jump";
        EXPECT_NEAR(found, m_times[number] * 1000, 1.0);
        EXPECT_EQ(Player().ShownTimeMs(), found);
    }

    HWND m_host { nullptr };
    std::unique_ptr<CPlayerUI> m_control;
    std::string m_path;
    StreamEnds m_ends;
    std::vector<double> m_times;
};

TEST_F(JumpPlayerTest, PlaysOnAcrossAJumpBackInPlayOrderWithItsTime)
{
    ASSERT_TRUE(Open());
    // From the first recording through the jump at picture 100 well into the second.
    const std::vector<Seen> seen = WatchUntil(130);
    ExpectInPlayOrder(seen, 130);
    ExpectPausedAfterTheJump();

    // Played again, it goes on from the picture it stood on.
    const int stood = NumberShown(*Player().Frames()->Latest());
    Player().ResumePlayback();
    const std::vector<Seen> again = WatchUntil(stood + 15);
    ExpectInPlayOrder(again, stood + 15);
    if (!again.empty()) {
        EXPECT_GE(again.front().number, stood - 2);
    }
}

// Seeks while playing go to the recording their time plays in, either way across the jump, and it
// plays on from there; a pause then shows the picture with its own time.
TEST_F(JumpPlayerTest, SeeksAcrossAJumpBackLandWhereTheirTimePlays)
{
    ASSERT_TRUE(Open());
    ASSERT_FALSE(WatchUntil(10).empty());
    for (const int ms : { 6000, 1000, 5000 }) {
        SCOPED_TRACE(ms);
        Player().SetPlaybackTimeMs(ms);
        const int target = mediatest::FrameAt(m_times, ms / 1000.0);
        // The pictures of the old place may still come for a moment: watch from the first of the new,
        // which is within a key picture's distance (25 frames) of the place.
        ASSERT_TRUE(PumpUntil([&] {
            const std::shared_ptr<const VideoFrame> shown = Player().Frames()->Latest();
            return shown && std::abs(NumberShown(*shown) - target) <= 25;
        }, kLibVlcMs));
        ExpectInPlayOrder(WatchUntil(target + 20), target + 20, false);
    }
    ExpectPausedAfterTheJump();
}

}  // namespace jumpplayer
