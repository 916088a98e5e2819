// The preview player on the headless display with the real libVLC: events in the parent's queue,
// times, seeking, speed, picture adjustment, subtitles, two players at once, files that cannot
// play, and the output window showing (and turning) the picture.

#include "MediaTestSupport.h"
#include "media/AVPlayer.h"
#include "media/CommandText.h"
#include "media/MediaProbe.h"
#include "media/PictureSeek.h"
#include "media/PlayerLog.h"
#include "media/PlayerOutputWindow.h"
#include "media/PlayerUI.h"
#include "media/ShownFrameTime.h"
#include "platform/WinUser.h"
#include "platform/headless/HeadlessScreen.h"
#include "support/NumberedFrames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <memory>
#include <optional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace hl = platform::headless;
using Clock = std::chrono::steady_clock;

namespace {

// Bound of every wait for libVLC: a first open loads its plug-ins, which takes long under the
// sanitizers on a busy machine. Waits end as soon as the answer is there.
constexpr int kLibVlcMs = 60000;

struct PlayerMessage {
    UINT message;
    WPARAM player;
    Clock::time_point when;
};
std::vector<PlayerMessage> g_messages;  // dispatched on the test thread only

// Notes the player's messages as the editor's window receives them.
LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg >= CPlayerUI::kMsgPlaying && msg <= CPlayerUI::kMsgEndReached)
        g_messages.push_back({ msg, wParam, Clock::now() });
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A clip made once per test process: `filter` is a lavfi video source graph.
std::string MakeClip(const std::string& name, const std::string& filter, double seconds)
{
    const std::string path = mediatest::Folder() + name;
    if (!mediatest::Exists(mediatest::Wide(path))) {
        const bool made = mediatest::Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + filter + "' -t "
                                           + std::to_string(seconds)
                                           + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + path + "'");
        EXPECT_TRUE(made) << "could not make " << name;
    }
    return path;
}

// 4 s of one known colour.
std::string ColourClip()
{
    return MakeClip("colour.mp4", "color=c=0x3060C0:size=320x240:rate=25", 4);
}

// Red over blue, so a turn of the picture shows; `turn` is the rotation its metadata asks players
// to show it with, as a phone stores an upright recording.
std::string HalvesClip(int turn = 0)
{
    const std::string halves = "color=c=red:size=320x240:rate=25,drawbox=x=0:y=120:w=320:h=120:color=blue:t=fill";
    const std::string plain = MakeClip("halves.mp4", halves, 3);
    if (turn == 0)
        return plain;
    const std::string path = mediatest::Folder() + "halves turned " + std::to_string(turn) + ".mp4";
    if (!mediatest::Exists(mediatest::Wide(path))) {
        EXPECT_TRUE(mediatest::Shell("ffmpeg -nostdin -loglevel error -y -i '" + plain + "' -c copy -metadata:s:v:0 rotate="
                                     + std::to_string(turn) + " '" + path + "'"));
    }
    return path;
}

bool Near(uint32_t argb, uint32_t rgb, int tolerance = 24)
{
    for (int shift : { 0, 8, 16 }) {
        const int got = (argb >> shift) & 0xFF, want = (rgb >> shift) & 0xFF;
        if (std::abs(got - want) > tolerance)
            return false;
    }
    return true;
}

using mediatest::PumpUntil;

int Count(UINT message, const CAVPlayer* player)
{
    int n = 0;
    for (const PlayerMessage& m : g_messages)
        n += m.message == message && m.player == reinterpret_cast<WPARAM>(player);
    return n;
}

class PlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hl::Use());
        mediatest::Folder();  // HOME and TMPDIR point into the test's folder from here on
        g_messages.clear();
        m_host = mediatest::PreviewHostWindow(L"PlayerTestHost", 700, 300, HostProc);
        ASSERT_NE(m_host, nullptr);
    }
    void TearDown() override
    {
        m_players.clear();  // players first: their libVLC threads post to the host
        DestroyWindow(m_host);
        hl::PumpMessages();
    }

    // A player control bound to a new output window at `area` of the host.
    CPlayerUI& AddPlayer(RECT area = { 0, 0, 320, 240 })
    {
        auto control = mediatest::PreviewIn(m_host, area);
        EXPECT_NE(control, nullptr) << "no output window was bound";
        m_players.push_back(control ? std::move(control) : std::make_unique<CPlayerUI>());
        return *m_players.back();
    }

    static bool Played(const CAVPlayer& player) { return Count(CPlayerUI::kMsgPlaying, &player) > 0; }
    static bool Ended(const CAVPlayer& player) { return Count(CPlayerUI::kMsgEndReached, &player) > 0; }

    HWND m_host { nullptr };
    std::vector<std::unique_ptr<CPlayerUI>> m_players;
};

TEST_F(PlayerTest, PlayingThenPositionsThenEndReachedInTheParentsQueue)
{
    CAVPlayer& player = AddPlayer().Player();
    ASSERT_TRUE(player.OpenAndPlay(ColourClip(), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return Played(player); }, kLibVlcMs)) << "no playing message";
    ASSERT_TRUE(PumpUntil([&] { return Count(CPlayerUI::kMsgPosition, &player) >= 2; }, kLibVlcMs));
    EXPECT_TRUE(player.IsValid());
    EXPECT_TRUE(player.IsPlaybackActive());
    EXPECT_NEAR(player.MediaLengthMs(), 4000, 40);  // one frame at 25 fps
    // The first picture's time is the start's: on a loaded machine it may still be on the screen.
    int64_t time = 0;
    EXPECT_TRUE(PumpUntil([&] { return (time = player.PlaybackTimeMs()) > 0; }, kLibVlcMs)) << "the time stood at the start";
    EXPECT_NEAR(player.PositionPermille(), time * 1000 / 4000, 20);
    ASSERT_TRUE(PumpUntil([&] { return Ended(player); }, kLibVlcMs)) << "no end reached message";

    // In the order the events happen, all carrying this player.
    ASSERT_GE(g_messages.size(), 4u);
    EXPECT_EQ(g_messages.front().message, CPlayerUI::kMsgPlaying);
    EXPECT_EQ(g_messages.back().message, CPlayerUI::kMsgEndReached);
    EXPECT_GE(Count(CPlayerUI::kMsgPosition, &player), 3);
    EXPECT_EQ(Count(CPlayerUI::kMsgEndReached, &player), 1);
    for (const PlayerMessage& m : g_messages)
        EXPECT_EQ(m.player, reinterpret_cast<WPARAM>(&player));
    // Once the media has ended every query answers 0.
    EXPECT_FALSE(player.IsValid());
    EXPECT_EQ(player.PositionPermille(), 0);
    EXPECT_EQ(player.PlaybackTimeMs(), 0);
    EXPECT_EQ(player.MediaLengthMs(), 0);
}

TEST_F(PlayerTest, SeeksByPerMilleAndByTimeAndStartsFromAGivenPlace)
{
    CAVPlayer& player = AddPlayer().Player();
    // Reopened at the middle, as a preview turned to a new rotation keeps its place. libVLC tells the
    // time of the file's start before it takes the start's seek (now and then, on a busy machine):
    // told here every time, that time is not the preview's.
    CAVPlayer::SetStartHookForTesting([&player] { player.DispatchEventForTesting(CAVPlayer::kEventTimeChanged, player.CurrentOpen(), 7); });
    const bool opened = player.OpenAndPlay(ColourClip(), 500, "--no-audio", "");
    CAVPlayer::SetStartHookForTesting({});
    ASSERT_TRUE(opened);
    ASSERT_TRUE(PumpUntil([&] { return player.PlaybackTimeMs() > 0; }, kLibVlcMs));
    EXPECT_GE(player.PlaybackTimeMs(), 1900);

    player.PausePlayback();
    player.PausePlayback();  // pause is a state, not a toggle
    ASSERT_TRUE(PumpUntil([&] { return !player.IsPlaybackActive(); }, kLibVlcMs));
    player.SetPositionPermille(250);
    EXPECT_TRUE(PumpUntil([&] { return std::abs(player.PlaybackTimeMs() - 1000) <= 100; }, kLibVlcMs))
        << player.PlaybackTimeMs();
    player.SetPlaybackTimeMs(3000);
    EXPECT_TRUE(PumpUntil([&] { return std::abs(player.PlaybackTimeMs() - 3000) <= 100; }, kLibVlcMs))
        << player.PlaybackTimeMs();
    for (float outside : { -1.0f, 1001.0f }) {
        player.SetPositionPermille(outside);
        PumpUntil([] { return false; }, 150);
        EXPECT_NEAR(player.PlaybackTimeMs(), 3000, 100) << "seek to " << outside;
    }
    player.ResumePlayback();
    player.ResumePlayback();
    EXPECT_TRUE(PumpUntil([&] { return Ended(player); }, kLibVlcMs));
}

// The media's own time against the wall clock over a stretch after the rate took hold: at normal
// speed it never gains on the clock, at double speed it gains a second each second. Start-up and
// the end's report are left out, so a slow machine changes neither side of the comparison.
TEST_F(PlayerTest, DoubleRateRunsTheMediaAtTwiceTheClock)
{
    CAVPlayer& player = AddPlayer().Player();
    ASSERT_TRUE(player.OpenAndPlay(MakeClip("twenty seconds.mp4", "color=c=0x3060C0:size=320x240:rate=25", 20), 0,
                                   "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return Played(player); }, kLibVlcMs));
    player.SetPlaybackRate(2.0f);
    PumpUntil([] { return false; }, 500);
    const int64_t mediaFrom = player.PlaybackTimeMs();
    const auto wallFrom = Clock::now();
    PumpUntil([] { return false; }, 2000);
    const int64_t media = player.PlaybackTimeMs() - mediaFrom;
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - wallFrom).count();
    EXPECT_FALSE(Ended(player)) << "the stretch ran past the end of the media";
    EXPECT_GT(media, wall * 3 / 2) << media << " ms of media in " << wall << " ms";
}

TEST_F(PlayerTest, SubtitleFileIsTakenOnlyByAnOpenPlayerAndOnlyWhenItExists)
{
    const std::string srt = mediatest::Folder() + "words.srt";
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:04,000\nHELLO\n\n";
    CAVPlayer& player = AddPlayer().Player();
    EXPECT_FALSE(player.SetSubtitleFile(srt));
    ASSERT_TRUE(player.OpenAndPlay(ColourClip(), 0, "--no-audio", ""));
    EXPECT_TRUE(player.SetSubtitleFile(srt));
    EXPECT_FALSE(player.SetSubtitleFile(mediatest::Folder() + "missing.srt"));
    EXPECT_TRUE(PumpUntil([&] { return Played(player); }, kLibVlcMs));
}

TEST_F(PlayerTest, EndingOnePlayerLeavesTheOtherValidAndPlaying)
{
    CAVPlayer& shortOne = AddPlayer({ 0, 0, 320, 240 }).Player();
    CAVPlayer& longOne = AddPlayer({ 340, 0, 660, 240 }).Player();
    ASSERT_TRUE(shortOne.OpenAndPlay(MakeClip("short green.mp4", "color=c=green:size=160x120:rate=25", 1), 0, "--no-audio", ""));
    // Long enough that a slow start on a busy machine can't let it end with the short one.
    ASSERT_TRUE(longOne.OpenAndPlay(MakeClip("long blue.mp4", "color=c=blue:size=160x120:rate=25", 30), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return Ended(shortOne); }, kLibVlcMs));
    EXPECT_FALSE(shortOne.IsValid());
    EXPECT_EQ(shortOne.PlaybackTimeMs(), 0);
    // Its clock may run a moment before its first picture makes it play.
    EXPECT_TRUE(PumpUntil([&] { return longOne.PlaybackTimeMs() > 0 && longOne.IsPlaybackActive(); }, kLibVlcMs));
    EXPECT_FALSE(Ended(longOne));
    EXPECT_TRUE(longOne.IsValid());
    EXPECT_EQ(longOne.MediaLengthMs() / 100, 300);
}

TEST_F(PlayerTest, FilesThatCannotPlayFailCleanlyWithoutEvents)
{
    const std::string note = mediatest::Folder() + "note.mp4";
    std::ofstream(note) << "this is a note, not a video\n";
    CAVPlayer& player = AddPlayer().Player();
    EXPECT_FALSE(player.OpenAndPlay("", 0, "--no-audio", ""));
    EXPECT_FALSE(player.OpenAndPlay(mediatest::Folder() + "missing.mp4", 0, "--no-audio", ""));
    EXPECT_FALSE(player.IsValid());
    player.OpenAndPlay(note, 0, "--no-audio", "");
    PumpUntil([] { return false; }, 1500);
    EXPECT_TRUE(g_messages.empty()) << g_messages.size() << " messages, the first " << g_messages.front().message;
    EXPECT_FALSE(player.IsPlaybackActive());
    EXPECT_EQ(player.PlaybackTimeMs(), 0);
}

// Standard output or error taken into a file while the object lives, then given back.
class CapturedStream {
public:
    CapturedStream(int fd, const std::string& path) : m_fd(fd), m_path(path)
    {
        std::fflush(nullptr);
        m_saved = ::dup(fd);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, fd);
        ::close(file);
    }
    ~CapturedStream() { Release(); }
    std::string Release()
    {
        if (m_saved >= 0) {
            std::fflush(nullptr);
            ::dup2(m_saved, m_fd);
            ::close(m_saved);
            m_saved = -1;
        }
        std::ifstream in(m_path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    int m_fd;
    std::string m_path;
    int m_saved { -1 };
};

size_t Occurrences(const std::string& text, const std::string& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

// The libraries' messages while files open and play go to standard error, each line once, and
// never to standard output.
TEST_F(PlayerTest, LibraryMessagesReachStandardErrorOnceAndNeverStandardOutput)
{
    const std::string note = mediatest::Folder() + "log note.mp4";
    std::ofstream(note) << "this is a note, not a video\n";
    CapturedStream out(STDOUT_FILENO, mediatest::Folder() + "player-stdout.txt");
    CapturedStream err(STDERR_FILENO, mediatest::Folder() + "player-stderr.txt");
    for (int i = 0; i < 3; ++i) {
        CAVPlayer& player = AddPlayer().Player();
        player.OpenAndPlay(note, 0, "--no-audio", "");
        PumpUntil([] { return false; }, 500);
    }
    CAVPlayer& playing = AddPlayer().Player();
    ASSERT_TRUE(playing.OpenAndPlay(ColourClip(), 0, "--no-audio", ""));
    PumpUntil([&] { return Played(playing); }, kLibVlcMs);
    const std::string written = out.Release(), reported = err.Release();
    EXPECT_EQ(written, "") << "standard output";
    // Once per process: an earlier test may have written it already.
    EXPECT_LE(Occurrences(reported, "moov atom not found"), 1u) << reported;
}

TEST(PlayerLog, ALineOfAKindIsWrittenOnceAMinuteAtMost)
{
    CapturedStream err(STDERR_FILENO, mediatest::Folder() + "log-once.txt");
    EXPECT_TRUE(player_log::Write("libVLC", "a unique warning 1"));
    EXPECT_FALSE(player_log::Write("libVLC", "a unique warning 2")) << "the same kind, another number";
    EXPECT_TRUE(player_log::Write("FFmpeg", "a unique warning 1")) << "another library's line";
    EXPECT_FALSE(player_log::Write("libVLC", ""));
    EXPECT_EQ(err.Release(), "libVLC: a unique warning 1\nFFmpeg: a unique warning 1\n");
}

// What a preview without a sound device (alsa-lib) or on a null device (libVLC's changing numbers)
// sends, through the filter on an injected clock: each kind once, then once a minute with a count.
TEST(PlayerLog, RepeatsAreHeldBackByKindWithNumbersMasked)
{
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point now {};
    player_log::RepeatFilter filter([&now] { return now; });
    const std::string alsa = "pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default";
    struct Case { std::chrono::milliseconds at; const char* source; std::string text; std::string written; };
    const Case cases[] = {
        { 0ms, "alsa-lib", alsa, "alsa-lib: " + alsa },
        { 100ms, "alsa-lib", alsa, "" },
        { 200ms, "libVLC", "playback way too early (1234)", "libVLC: playback way too early (1234)" },
        { 300ms, "libVLC", "playback way too early (98765)", "" },
        { 300ms, "libVLC", "playback way too late (5)", "libVLC: playback way too late (5)" },
        { 400ms, "FFmpeg", "playback way too early (1)", "FFmpeg: playback way too early (1)" },
        { 500ms, "libVLC", "picture at 0x7f3a2b10 dropped", "libVLC: picture at 0x7f3a2b10 dropped" },
        { 600ms, "libVLC", "picture at 0x55aa dropped", "" },
        { 500ms, "libVLC", "", "" },
        { 60199ms, "libVLC", "playback way too early (7)", "" },
        { 60200ms, "libVLC", "playback way too early (8)",
          "libVLC: playback way too early (8) (and 2 more like it in the last minute or more)" },
        { 60200ms, "alsa-lib", alsa, "alsa-lib: " + alsa + " (and 1 more like it in the last minute or more)" },
        { 60300ms, "alsa-lib", alsa, "" },
        { 200s, "libVLC", "playback way too late (6)", "libVLC: playback way too late (6)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " at " + std::to_string(c.at.count()) + " ms");
        now = std::chrono::steady_clock::time_point(c.at);
        EXPECT_EQ(filter.Pass(c.source, c.text), c.written);
    }
}

// Half an hour of nine alsa-lib lines 42 times a second (a preview with no sound device, 680,400
// messages) comes to nine lines a minute.
TEST(PlayerLog, HalfAnHourOfSoundDeviceErrorsIsNineLinesAMinute)
{
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point now {};
    player_log::RepeatFilter filter([&now] { return now; });
    size_t written = 0;
    for (auto at = 0ms; at < 30min; at += 24ms) {
        now = std::chrono::steady_clock::time_point(at);
        for (int kind = 0; kind < 9; ++kind)
            written += !filter.Pass("alsa-lib", "conf.c:" + std::to_string(5000 + kind * 100 + at.count() % 7) + ":(f"
                                                    + std::string(1, static_cast<char>('a' + kind)) + ") error").empty();
    }
    EXPECT_EQ(written, 9u * 30);
}

// The messages of libVLC's decoder that tell of a picture it dropped undecoded, and a few that do not.
TEST(PlayerLog, OnlyADroppedPictureIsHeardAsOne)
{
    const std::pair<const char*, bool> cases[] = {
        { "more than 5 seconds of late video -> dropping frame (computer too slow ?)", true },
        { "More than 11 late frames, dropping frame", true },
        { "picture is too late to be displayed (missing %" PRId64 " ms)", false },
        { "buffer deadlock prevented", false },
        { nullptr, false },
    };
    for (const auto& [format, dropped] : cases)
        EXPECT_EQ(player_log::TellsOfDroppedPicture(format), dropped) << (format ? format : "(none)");
}

// The messages of libVLC's input that tell of a seek it could not make, and those that do not.
TEST(PlayerLog, OnlyARefusedSeekIsHeardAsOne)
{
    const std::pair<const char*, bool> cases[] = {
        { "INPUT_CONTROL_SET_TIME %" PRId64 " failed or not possible", true },
        { "INPUT_CONTROL_SET_POSITION %2.1f%% failed", true },
        { "INPUT_CONTROL_SET_TIME ignored while recording", false },
        { "INPUT_CONTROL_SET_POSITION ignored while recording", false },
        { "more than 5 seconds of late video -> dropping frame (computer too slow ?)", false },
        { "Failed to create video converter", false },
        { nullptr, false },
    };
    for (const auto& [format, refused] : cases)
        EXPECT_EQ(player_log::TellsOfRefusedSeek(format), refused) << (format ? format : "(none)");
}

TEST_F(PlayerTest, DestroyedPlayerIsNoLongerAliveAndGetsNoEvents)
{
    auto player = std::make_unique<CAVPlayer>();
    const void* address = player.get();
    EXPECT_TRUE(CAVPlayer::IsAlive(address));
    player->SetPositionHandler([](CAVPlayer* p, unsigned) { EXPECT_TRUE(CAVPlayer::IsAlive(p)); });
    ASSERT_TRUE(player->OpenAndPlay(ColourClip(), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player->PlaybackTimeMs() > 200; }, kLibVlcMs));
    player.reset();  // while libVLC still plays and sends position events
    EXPECT_FALSE(CAVPlayer::IsAlive(address));
}

// libVLC 3.0 loses a few bytes of filter options each time it sets up the "transform" filter; in a
// sanitizer build that would fail the whole test program at exit. The turned cases therefore run
// in a child process of their own (this program again) with leak detection off there only.
bool RunTurnedCasesInAChild(const char* filter)
{
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return false;
    const char* asan = std::getenv("ASAN_OPTIONS");
    return mediatest::Shell(std::string("QUILL_PLAYER_TURNED_CHILD=1 ASAN_OPTIONS='") + (asan ? asan : "")
                            + ":detect_leaks=0' '" + std::string(self, length) + "' --gtest_filter=" + filter
                            + " > /dev/null");
}

TEST_F(PlayerTest, OutputWindowShowsTheFrame)
{
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    ASSERT_TRUE(player.OpenAndPlay(HalvesClip(), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 3; }, kLibVlcMs));
    for (const auto& [probe, want] : { std::pair { POINT { 160, 60 }, 0xFF0000u }, std::pair { POINT { 160, 180 }, 0x0000FFu },
                                        std::pair { POINT { 5, 5 }, 0xFF0000u } }) {  // no bars: the same shape
        EXPECT_TRUE(PumpUntil([&] { return Near(hl::PixelAt(probe.x, probe.y), want); }, kLibVlcMs))
            << std::hex << hl::PixelAt(probe.x, probe.y) << " at " << std::dec << probe.x << "," << probe.y;
    }
}

TEST_F(PlayerTest, RotationOptionTurnsTheFrame)
{
    if (!std::getenv("QUILL_PLAYER_TURNED_CHILD")) {
        EXPECT_TRUE(RunTurnedCasesInAChild("PlayerTest.RotationOptionTurnsTheFrame")) << "the turned cases failed";
        return;
    }
    // Quarter turns make the picture 240x320: shown 180x240 in the middle with black bars beside it,
    // the old top (red) on the right for a clockwise turn, on the left for the other way.
    const struct {
        const char* filter;
        uint32_t right;
        uint32_t left;
    } cases[] = {
        { "transform{type=90}", 0xFF0000, 0x0000FF },
        { "transform{type=270}", 0x0000FF, 0xFF0000 },
    };
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // The two options exactly as the main window passes them.
        ASSERT_TRUE(player.OpenAndPlay(HalvesClip(), 0, "--video-filter", c.filter));
        const uint64_t frames = player.Frames()->FramesPublished();
        ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= frames + 3; }, kLibVlcMs));
        const struct {
            POINT probe;
            uint32_t want;
        } probes[] = { { { 215, 30 }, c.right }, { { 215, 210 }, c.right }, { { 105, 30 }, c.left },
                       { { 105, 210 }, c.left }, { { 30, 120 }, 0 }, { { 290, 120 }, 0 } };
        for (const auto& p : probes)
            EXPECT_TRUE(PumpUntil([&] { return Near(hl::PixelAt(p.probe.x, p.probe.y), p.want); }, kLibVlcMs))
                << std::hex << hl::PixelAt(p.probe.x, p.probe.y) << " at " << std::dec << p.probe.x << "," << p.probe.y;
    }
}

// A picture stored on its side with a rotation in its metadata (every upright phone recording)
// is shown upright and in its own shape: the 320x240 clip stands 180x240 in the middle of the
// 320x240 output, as the encoder turns it for every export.
TEST_F(PlayerTest, ARotatedSourceIsShownUprightInItsOwnShape)
{
    if (!std::getenv("QUILL_PLAYER_TURNED_CHILD")) {
        EXPECT_TRUE(RunTurnedCasesInAChild("PlayerTest.ARotatedSourceIsShownUprightInItsOwnShape"))
            << "the turned cases failed";
        return;
    }
    // The metadata's 90 turns the stored picture counter-clockwise for showing: its top (red)
    // comes to the left; 270 brings it to the right.
    const struct {
        int turn;
        uint32_t left;
        uint32_t right;
    } cases[] = {
        { 90, 0xFF0000, 0x0000FF },
        { 270, 0x0000FF, 0xFF0000 },
    };
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turn);
        ASSERT_TRUE(player.OpenAndPlay(HalvesClip(c.turn), 0, "--no-audio", ""));
        const uint64_t frames = player.Frames()->FramesPublished();
        ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= frames + 3; }, kLibVlcMs));
        ASSERT_NEAR(player.Frames()->Latest()->aspect, 0.75, 0.01);
        const struct {
            POINT probe;
            uint32_t want;
        } probes[] = { { { 105, 30 }, c.left }, { { 105, 210 }, c.left }, { { 215, 30 }, c.right },
                       { { 215, 210 }, c.right }, { { 30, 120 }, 0 }, { { 290, 120 }, 0 },
                       { { 73, 120 }, c.left }, { { 247, 120 }, c.right }, { { 66, 120 }, 0 }, { { 254, 120 }, 0 } };
        for (const auto& p : probes)
            EXPECT_TRUE(PumpUntil([&] { return Near(hl::PixelAt(p.probe.x, p.probe.y), p.want); }, kLibVlcMs))
                << std::hex << hl::PixelAt(p.probe.x, p.probe.y) << " at " << std::dec << p.probe.x << "," << p.probe.y;
    }
}

TEST_F(PlayerTest, BrightnessContrastAndSaturationSwitchTheAdjustFilterOn)
{
    // The clip is 0x3060C0; each setting changes the picture in its own way.
    const struct {
        const char* name;
        void (CAVPlayer::*set)(float);
        float value;
        bool (*changed)(uint32_t before, uint32_t after);
    } cases[] = {
        { "brightness", &CAVPlayer::SetBrightnessLevel, 1.8f,
          [](uint32_t b, uint32_t a) { return (a & 0xFF) > (b & 0xFF) + 20 && ((a >> 16) & 0xFF) > ((b >> 16) & 0xFF) + 20; } },
        { "contrast", &CAVPlayer::SetContrastLevel, 2.0f,
          [](uint32_t b, uint32_t a) { return ((a >> 16) & 0xFF) + 20 < ((b >> 16) & 0xFF); } },  // dark red darker
        { "saturation", &CAVPlayer::SetSaturationLevel, 0.0f,
          [](uint32_t, uint32_t a) { return std::abs(static_cast<int>(a & 0xFF) - static_cast<int>((a >> 16) & 0xFF)) < 16; } },
    };
    CAVPlayer& player = AddPlayer().Player();
    player.SetBrightnessLevel(1.8f);  // nothing open: nothing happens
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(player.OpenAndPlay(ColourClip(), 0, "--no-audio", ""));
        ASSERT_TRUE(PumpUntil([&] { return Near(hl::PixelAt(160, 120), 0x3060C0); }, kLibVlcMs))
            << std::hex << hl::PixelAt(160, 120);
        const uint32_t before = hl::PixelAt(160, 120);
        (player.*c.set)(c.value);
        EXPECT_TRUE(PumpUntil([&] { return c.changed(before, hl::PixelAt(160, 120)); }, kLibVlcMs))
            << std::hex << before << " then " << hl::PixelAt(160, 120);
    }
}

}  // namespace

// Frame n of this clip shows n in binary: eight bars across, bit 0 on the left, white for 1.
// Frame n shows n in eight bars (NumberShown), 25 frames a second.
const std::string kNumbers = "color=c=gray:size=160x120:rate=25,geq=lum=if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16):cb=128:cr=128";

std::string NumberedClip()
{
    return MakeClip("numbered.mp4", kNumbers, 8);
}

// The frame number of the picture a capture takes at `ms`, as the screenshot page takes it: the
// time in hundredths, the encoder's seek made sure of for the file's measure.
int CapturedNumber(const std::string& clip, int64_t ms, const StreamEnds& measured)
{
    const SeekOptions seek = SeekToPicture(mediatest::Wide(clip), static_cast<double>(std::max<int64_t>(0, ms) / 10) / 100, measured);
    const std::string captured = mediatest::Folder() + "captured.bgra";
    std::remove(captured.c_str());
    if (!mediatest::Shell("ffmpeg -nostdin -loglevel error -y " + mediatest::Narrow(seek.input) + " -i '" + clip + "' "
                          + mediatest::Narrow(seek.output) + " -vframes 1 -s 160x120 -f rawvideo -pix_fmt bgra '" + captured + "'"))
        return -1;
    VideoFrame capture;
    capture.width = 160;
    capture.height = 120;
    capture.pixels.resize(static_cast<size_t>(capture.width) * capture.height);
    std::ifstream file(captured, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(capture.pixels.data()), static_cast<std::streamsize>(capture.pixels.size() * sizeof(uint32_t))))
        return -1;
    return NumberShown(capture);
}

// libVLC's clock runs apart from the picture by up to half a second; the picture's own time is
// found from its looks, exactly, at any moment of the playing.
TEST_F(PlayerTest, TheShownPicturesTimeIsItsOwnNotTheClocks)
{
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    const std::string clip = NumberedClip();
    ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", ""));
    for (int sample = 0; sample < 4; ++sample) {
        const uint64_t seen = player.Frames()->FramesPublished();
        ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= seen + 10; }, kLibVlcMs));
        const std::shared_ptr<const VideoFrame> shown = player.Frames()->Latest();
        ASSERT_TRUE(shown);
        const int number = NumberShown(*shown);
        const std::optional<int64_t> ms = TimeOf(MatchShownFrame(clip, *shown, player.PlaybackTimeMs()));
        ASSERT_TRUE(ms.has_value()) << "frame " << number;
        EXPECT_EQ(*ms, number * 40) << "clock " << player.PlaybackTimeMs();
    }
    player.PausePlayback();
    ASSERT_TRUE(PumpUntil([&] { return !player.IsPlaybackActive(); }, kLibVlcMs));
    // A last picture may still arrive just after the pause: the time is that of one of the two.
    const int before = NumberShown(*player.Frames()->Latest());
    const int64_t ms = player.ShownPictureTimeMs();
    const int after = NumberShown(*player.Frames()->Latest());
    EXPECT_TRUE(ms == before * 40 || ms == after * 40) << ms << " shown " << before << " then " << after;

    // Once the media ended or stopped, the picture stays on screen, and so does its time.
    player.ResumePlayback();
    const uint64_t resumed = player.Frames()->FramesPublished();
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= resumed + 10; }, kLibVlcMs));
    player.StopPlayback();
    const std::shared_ptr<const VideoFrame> left = player.Frames()->Latest();
    EXPECT_EQ(player.PictureTimeMs(left), NumberShown(*left) * 40);
}

namespace {

// While it lives, no picture libVLC decodes reaches the screen: the one shown last stays.
struct PicturesHeld {
    PicturesHeld() { VideoFrameSource::SetPicturesHeldForTesting(true); }
    ~PicturesHeld() { VideoFrameSource::SetPicturesHeldForTesting(false); }
    PicturesHeld(const PicturesHeld&) = delete;
    PicturesHeld& operator=(const PicturesHeld&) = delete;
};

}  // namespace

// A picture that stands for seconds (a slide in a recording): a pause then comes after that
// picture, and no picture comes after the pause. Its time is found all the same. The pictures
// libVLC decodes are held off the screen before the pause, so none comes after it.
TEST_F(PlayerTest, APauseAfterTheLastPictureCameFindsThatPicturesTime)
{
    constexpr int kFrameMs = 40;
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    ASSERT_TRUE(player.OpenAndPlay(NumberedClip(), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 10; }, kLibVlcMs));
    const PicturesHeld held;
    const std::shared_ptr<const VideoFrame> last = player.Frames()->Latest();
    player.PausePlayback();
    ASSERT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Paused; }, kLibVlcMs));
    EXPECT_TRUE(PumpUntil([&] { return player.IsShownTimeSettled(); }, kLibVlcMs)) << "the paused picture's time is never found";
    EXPECT_EQ(NumberShown(*player.Frames()->Latest()), NumberShown(*last));
    EXPECT_EQ(player.ShownTimeMs(), NumberShown(*last) * kFrameMs);
}

// Until the paused picture's own time is found by its looks, the time shown is the one the picture
// was placed at when it came, not libVLC's clock, which ran on after it (here for a good while: no
// picture comes after the last one shown). Once found, it is the picture's own.
TEST_F(PlayerTest, BeforeItsOwnTimeIsFoundAPausedPictureKeepsTheTimeItCameAt)
{
    constexpr int kFrameMs = 40, kClockRunsOnMs = 400;
    // Holds the looking until let go (with a bound of its own, so a failure shows, not a hang).
    struct HeldFinding {
        HeldFinding()
        {
            CAVPlayer::SetFindHookForTesting([this] {
                std::unique_lock guard(lock);
                finding = true;
                changed.notify_all();
                changed.wait_for(guard, std::chrono::milliseconds(kLibVlcMs), [this] { return mayFind; });
            });
        }
        ~HeldFinding()
        {
            LetGo();
            CAVPlayer::SetFindHookForTesting({});
        }
        bool Finding()
        {
            std::lock_guard guard(lock);
            return finding;
        }
        void LetGo()
        {
            std::lock_guard guard(lock);
            mayFind = true;
            changed.notify_all();
        }
        std::mutex lock;
        std::condition_variable changed;
        bool finding = false, mayFind = false;
    };
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    ASSERT_TRUE(player.OpenAndPlay(NumberedClip(), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 10; }, kLibVlcMs));
    HeldFinding finding;
    const PicturesHeld held;
    const std::shared_ptr<const VideoFrame> last = player.Frames()->Latest();
    const auto heldAt = Clock::now();
    ASSERT_TRUE(PumpUntil([&] { return Clock::now() - heldAt >= std::chrono::milliseconds(kClockRunsOnMs); }, kLibVlcMs));
    player.PausePlayback();
    ASSERT_TRUE(PumpUntil([&] { return finding.Finding(); }, kLibVlcMs));
    EXPECT_FALSE(player.IsShownTimeSettled());
    EXPECT_EQ(player.Frames()->Latest(), last);
    EXPECT_EQ(player.ShownTimeMs(), last->ms);
    EXPECT_EQ(player.PlaybackTimeMs(), last->ms);
    EXPECT_EQ(player.PositionPermille(), static_cast<int>(last->ms * 1000 / player.MediaLengthMs()));
    finding.LetGo();
    EXPECT_TRUE(PumpUntil([&] { return player.IsShownTimeSettled(); }, kLibVlcMs));
    EXPECT_EQ(player.ShownTimeMs(), NumberShown(*last) * kFrameMs);
}

// A look at a playing picture to check the count (held here, as the looks at a phone's 4K clip take
// seconds beside other work) is given up as soon as it is no longer wanted: at a pause, whose
// picture's own time is then found without waiting for it, and at a seek while playing, whose first
// picture is looked at next.
TEST_F(PlayerTest, ALookAtTheCountIsGivenUpOnceItIsNoLongerWanted)
{
    constexpr int kFrameMs = 40;
    // Holds each look at the count until it is no longer wanted (or its own bound, so a failure
    // shows rather than hangs), and tells whether one was given up.
    struct HeldCountLook {
        HeldCountLook()
        {
            CAVPlayer::SetCountLookHookForTesting([this](const std::function<bool()>& abandoned) {
                entered = true;
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLibVlcMs);
                while (!abandoned() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                gaveUp = gaveUp || abandoned();
            });
        }
        ~HeldCountLook() { CAVPlayer::SetCountLookHookForTesting({}); }
        std::atomic<bool> entered { false }, gaveUp { false };
    };
    for (const bool pause : { true, false }) {
        SCOPED_TRACE(pause ? "a pause" : "a seek while playing");
        CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
        HeldCountLook look;
        ASSERT_TRUE(player.OpenAndPlay(NumberedClip(), 0, "--no-audio", ""));
        ASSERT_TRUE(PumpUntil([&] { return look.entered.load(); }, kLibVlcMs)) << "no picture was looked at while it played";
        if (!pause) {
            player.SetPlaybackTimeMs(4000);
            EXPECT_TRUE(PumpUntil([&] { return look.gaveUp.load(); }, kLibVlcMs)) << "the look went on after the seek";
            player.StopPlayback();
            continue;
        }
        player.PausePlayback();
        ASSERT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Paused; }, kLibVlcMs));
        EXPECT_TRUE(PumpUntil([&] { return player.IsShownTimeSettled(); }, kLibVlcMs)) << "the paused picture's time is never found";
        EXPECT_TRUE(look.gaveUp) << "the look went on after the pause";
        EXPECT_EQ(player.ShownTimeMs(), NumberShown(*player.Frames()->Latest()) * kFrameMs);
        player.StopPlayback();
    }
}

// Two threads open the same player at once (the editor's page and its start-up warm-up): the open
// asked last plays, the other answers false, and neither releases the libVLC instance the other is
// building on.
TEST_F(PlayerTest, OpensOfOnePlayerFromTwoThreadsTakeTurns)
{
    CAVPlayer& player = AddPlayer().Player();
    const std::string clip = ColourClip(), missing = mediatest::Folder() + "missing.mp4";
    for (int round = 0; round < 8; ++round) {
        std::atomic<bool> missingOpened { true };
        std::thread other([&] { missingOpened = player.OpenAndPlay(missing, 0, "--no-audio", ""); });
        const bool clipOpened = player.OpenAndPlay(clip, 0, "--no-audio", "");
        other.join();
        EXPECT_FALSE(missingOpened) << "round " << round;
        // Only the clip's open can leave the player playing (the missing file's, asked after the
        // clip's open was done, leaves nothing playing though the clip's open did play).
        EXPECT_TRUE(clipOpened || !player.IsValid()) << "round " << round;
    }
    ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", ""));
    EXPECT_TRUE(PumpUntil([&] { return Played(player); }, kLibVlcMs));
}

// The page stops its preview while the player's thread is still opening it: the stop wins, and
// that open ends with nothing playing. The next open plays again.
TEST_F(PlayerTest, AStopThatComesDuringAnOpenWins)
{
    CAVPlayer& player = AddPlayer().Player();
    const std::string clip = ColourClip();
    int stopsDuringOpen = 0;
    CAVPlayer::SetStartHookForTesting([&] {
        std::thread([&] { player.AskStop(); }).join();  // the open is held here meanwhile
        ++stopsDuringOpen;
    });
    const bool opened = player.OpenAndPlay(clip, 0, "--no-audio", "");
    CAVPlayer::SetStartHookForTesting({});
    ASSERT_EQ(stopsDuringOpen, 1);
    EXPECT_FALSE(opened);
    const std::string srt = mediatest::Folder() + "stopped.srt";
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:04,000\nHELLO\n\n";
    // Taken by any media player, after the stop (what is asked is taken in order).
    EXPECT_FALSE(player.SetSubtitleFile(srt)) << "the open kept its media player";
    EXPECT_EQ(player.State(), PlayerState::Stopped);
    EXPECT_FALSE(player.IsValid());
    EXPECT_FALSE(player.IsPlaybackActive());
    EXPECT_EQ(player.MediaLengthMs(), 0);

    ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", ""));
    EXPECT_TRUE(player.IsValid());
    EXPECT_TRUE(PumpUntil([&] { return player.MediaLengthMs() > 0; }, kLibVlcMs)) << "a later open does not play";
}

namespace {

// Keeps the calling thread, and the threads it starts (libVLC's, and its decoder's, which size
// themselves by the processors they may use), on two processors while it lives, as on a small
// machine: there libVLC's output takes a pause a picture's time after it is asked, not at once.
class OnTwoProcessors {
public:
    OnTwoProcessors()
    {
        if (sched_getaffinity(0, sizeof(m_all), &m_all) != 0)
            return;
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
            if (CPU_ISSET(cpu, &m_all)) {
                CPU_SET(cpu, &two);
                ++kept;
            }
        m_pinned = sched_setaffinity(0, sizeof(two), &two) == 0;
    }
    ~OnTwoProcessors()
    {
        if (m_pinned)
            sched_setaffinity(0, sizeof(m_all), &m_all);
    }
    OnTwoProcessors(const OnTwoProcessors&) = delete;
    OnTwoProcessors& operator=(const OnTwoProcessors&) = delete;

private:
    cpu_set_t m_all {};
    bool m_pinned { false };
};

// The numbered clip stored on its side, its metadata asking for `turn` to stand it upright again:
// the players show its bars across, as in the plain clip.
std::string NumberedSidewaysClip(int turn)
{
    const std::string numbers = kNumbers + (turn == 90 ? ",transpose=clock" : ",transpose=cclock");
    const std::string stored = MakeClip("numbered sideways " + std::to_string(turn) + ".mp4", numbers, 8);
    const std::string path = mediatest::Folder() + "numbered turned " + std::to_string(turn) + ".mp4";
    if (!mediatest::Exists(mediatest::Wide(path))) {
        EXPECT_TRUE(mediatest::Shell("ffmpeg -nostdin -loglevel error -y -i '" + stored
                                     + "' -c copy -metadata:s:v:0 rotate=" + std::to_string(turn) + " '" + path + "'"));
    }
    return path;
}

// A Matroska file written to a pipe (no index, no length in its header) whose every pixel changes
// from picture to picture and whose only key picture is its first: a picture decoded without the
// ones before it comes out as a grey smear.
std::string PipedMatroskaClip()
{
    const std::string path = mediatest::Folder() + "piped.mkv";
    if (!mediatest::Exists(mediatest::Wide(path))) {
        EXPECT_TRUE(mediatest::Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'mandelbrot=size=320x180:rate=25' -t 6 "
                                     "-c:v libx264 -preset veryfast -g 1000 -pix_fmt yuv420p -f matroska - > '" + path + "'"));
    }
    return path;
}

}  // namespace

// The picture's time is found from its looks also when the file stores it on its side: the file's
// pictures are turned as the preview shows them before they are compared.
TEST_F(PlayerTest, TheTimeOfAPictureStoredOnItsSideIsFoundByItsLooks)
{
    if (!std::getenv("QUILL_PLAYER_TURNED_CHILD")) {
        EXPECT_TRUE(RunTurnedCasesInAChild("PlayerTest.TheTimeOfAPictureStoredOnItsSideIsFoundByItsLooks"))
            << "the turned cases failed";
        return;
    }
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    for (int turn : { 90, 270 }) {
        SCOPED_TRACE(turn);
        const std::string clip = NumberedSidewaysClip(turn);
        ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", ""));
        for (int sample = 0; sample < 3; ++sample) {
            const uint64_t seen = player.Frames()->FramesPublished();
            ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= seen + 10; }, kLibVlcMs));
            const std::shared_ptr<const VideoFrame> shown = player.Frames()->Latest();
            const int number = NumberShown(*shown);
            // Searched from half a second away: only its looks can name it.
            EXPECT_EQ(TimeOf(MatchShownFrame(clip, *shown, number * 40 + 500)), number * 40) << "frame " << number;
        }
    }
}

// The picture on screen carries the time it stands for: placed by the player's clock as it is
// shown, and once paused found exactly by its looks; the picture of a seek made while paused is the
// player's own, with its own time. A pause and a seek made while paused tell the page to look again.
TEST_F(PlayerTest, ThePictureOnScreenCarriesTheTimeItStandsFor)
{
    const OnTwoProcessors small;
    constexpr int kFrameMs = 40;
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    ASSERT_TRUE(player.OpenAndPlay(NumberedClip(), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 20; }, kLibVlcMs));
    EXPECT_FALSE(player.IsPaused());

    const int positions = Count(CPlayerUI::kMsgPosition, &player);
    player.PausePlayback();
    ASSERT_TRUE(PumpUntil([&] { return !player.IsPlaybackActive(); }, kLibVlcMs));
    EXPECT_TRUE(player.IsPaused());
    EXPECT_TRUE(PumpUntil([&] { return Count(CPlayerUI::kMsgPosition, &player) > positions; }, kLibVlcMs));
    // A picture on its way when the pause came may still arrive: the time is found again for it.
    std::shared_ptr<const VideoFrame> paused;
    int64_t found = -1, shown = -1;
    ASSERT_TRUE(PumpUntil([&] {
        paused = player.Frames()->Latest();
        found = player.ShownPictureTimeMs();
        shown = player.ShownTimeMs();
        return player.IsShownTimeSettled() && player.Frames()->Latest()->serial == paused->serial;
    }, kLibVlcMs));
    EXPECT_EQ(found, NumberShown(*paused) * kFrameMs);
    EXPECT_EQ(shown, found);

    const int beforeSeek = Count(CPlayerUI::kMsgPosition, &player);
    player.SetPositionPermille(750);
    ASSERT_TRUE(PumpUntil([&] { return NumberShown(*player.Frames()->Latest()) * kFrameMs > 5000; }, kLibVlcMs));
    EXPECT_TRUE(PumpUntil([&] { return Count(CPlayerUI::kMsgPosition, &player) > beforeSeek; }, kLibVlcMs));
    const std::shared_ptr<const VideoFrame> sought = player.Frames()->Latest();
    EXPECT_TRUE(player.IsShownTimeSettled());
    EXPECT_EQ(sought->ms, NumberShown(*sought) * kFrameMs);
    EXPECT_EQ(player.ShownPictureTimeMs(), NumberShown(*sought) * kFrameMs);
    EXPECT_NEAR(player.ShownTimeMs(), 6000, 2 * kFrameMs);

    // Played from there, its pictures show: sent back to the start while paused, and played again.
    for (const float permille : { 750.0f, 0.0f }) {
        SCOPED_TRACE(permille);
        player.PausePlayback();
        player.SetPositionPermille(permille);
        const int asked = static_cast<int>(permille * 8000 / 1000 / kFrameMs);
        ASSERT_TRUE(PumpUntil([&] { return std::abs(NumberShown(*player.Frames()->Latest()) - asked) <= 2; }, kLibVlcMs));
        player.ResumePlayback();
        EXPECT_FALSE(player.IsPaused());
        EXPECT_TRUE(PumpUntil([&] { return NumberShown(*player.Frames()->Latest()) >= asked + 10; }, kLibVlcMs))
            << "it stood at picture " << NumberShown(*player.Frames()->Latest());
    }
}

// Paused and sent elsewhere while it still opens, the preview stands at the picture asked for once
// it shows one: the pause waits for the file's first picture, and the seek is not lost to it.
TEST_F(PlayerTest, APauseAndASeekAskedWhileItOpensHoldOnceItShowsAPicture)
{
    constexpr int kFrameMs = 40;
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    ASSERT_TRUE(player.OpenAndPlay(NumberedClip(), 0, "--no-audio", ""));
    player.PausePlayback();
    player.SetPositionPermille(750);
    EXPECT_TRUE(player.IsPaused());
    const auto shownMs = [&] {
        const std::shared_ptr<const VideoFrame> shown = player.Frames()->Latest();
        return shown ? NumberShown(*shown) * kFrameMs : -1;
    };
    EXPECT_TRUE(PumpUntil([&] {
        return player.Frames()->FramesPublished() > 0 && !player.IsPlaybackActive() && std::abs(shownMs() - 6000) <= 2 * kFrameMs;
    }, kLibVlcMs)) << "it shows " << shownMs() << " ms, " << (player.IsPlaybackActive() ? "playing" : "paused");
}

// Counts the probes and measures that open one file while it lives.
class OpenCounter {
public:
    explicit OpenCounter(std::string path)
        : m_path(std::move(path))
    {
        MediaProbe::SetOpenHookForTesting([this](const std::string& opened) { m_opens += opened == m_path; });
    }
    ~OpenCounter() { MediaProbe::SetOpenHookForTesting({}); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    int Opens() const { return m_opens.load(); }

private:
    std::string m_path;
    std::atomic<int> m_opens { 0 };
};

// The time of each paused picture is found with the page's measure of the file; without one, the
// file is measured once for all its pictures (a measure reads all of a file written to a pipe).
TEST_F(PlayerTest, PausedPicturesAreFoundWithoutMeasuringTheFileEachTime)
{
    const OnTwoProcessors small;
    constexpr int kFrameMs = 40;
    const std::string clip = NumberedClip();
    const StreamEnds measured = MediaProbe::MeasureStreams(mediatest::Wide(clip));
    for (const bool pageMeasured : { true, false }) {
        SCOPED_TRACE(pageMeasured ? "with the page's measure" : "without one");
        std::optional<PictureFacts> picture = ReadPictureFacts(clip);
        ASSERT_TRUE(picture);
        if (pageMeasured)
            picture->streams = measured;
        CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
        const OpenCounter counter(clip);
        ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", "", picture));
        ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 20; }, kLibVlcMs));
        player.PausePlayback();
        ASSERT_TRUE(PumpUntil([&] { return !player.IsPlaybackActive(); }, kLibVlcMs));
        for (const int permille : { 250, 500, 750 }) {
            player.SetPositionPermille(static_cast<float>(permille));
            std::shared_ptr<const VideoFrame> shown;
            ASSERT_TRUE(PumpUntil([&] {
                shown = player.Frames()->Latest();
                return std::abs(NumberShown(*shown) * kFrameMs - permille * 8) <= 2 * kFrameMs;
            }, kLibVlcMs)) << "the seek to " << permille << " shows picture " << NumberShown(*shown);
            EXPECT_EQ(player.PictureTimeMs(shown), NumberShown(*shown) * kFrameMs);
        }
        EXPECT_EQ(counter.Opens(), pageMeasured ? 0 : 1);
    }
}

// A pause and a seek asked after an open (before the player's thread ran it, or while it waits as
// libVLC starts) are taken once it plays: the preview stands paused at the picture asked for, its
// own. A pause asked before an open that fails is forgotten: the next one plays.
TEST_F(PlayerTest, APauseAndASeekAskedBeforeTheOpenPlaysAreTakenWhenItDoes)
{
    constexpr int kFrameMs = 40;
    for (const bool held : { false, true }) {
        SCOPED_TRACE(held ? "asked while libVLC starts" : "asked before the open ran");
        CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
        const auto ask = [&player] {
            player.PausePlayback();
            player.SetPositionPermille(750);
        };
        CAVPlayer::SetStartHookForTesting([&] {
            if (held)
                ask();
        });
        CAVPlayer::Media media;
        media.path = NumberedClip();
        media.option1 = "--no-audio";
        const unsigned open = player.AskOpen(media);
        if (!held)
            ask();
        const bool opened = player.WaitForOpen(open);
        CAVPlayer::SetStartHookForTesting({});
        ASSERT_TRUE(opened);
        EXPECT_TRUE(player.IsPaused());
        int number = -1;
        EXPECT_TRUE(PumpUntil([&] {
            const std::shared_ptr<const VideoFrame> shown = player.Frames()->Latest();
            number = shown ? NumberShown(*shown) : -1;
            return !player.IsPlaybackActive() && std::abs(number * kFrameMs - 6000) <= 2 * kFrameMs
                && player.IsShownTimeSettled() && player.ShownTimeMs() == number * kFrameMs;
        }, kLibVlcMs)) << "it shows " << number * kFrameMs << " ms, " << (player.IsPlaybackActive() ? "playing" : "paused");
    }

    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    player.PausePlayback();
    EXPECT_FALSE(player.OpenAndPlay(mediatest::Folder() + "missing.mp4", 0, "--no-audio", ""));
    player.PausePlayback();
    ASSERT_TRUE(player.OpenAndPlay(NumberedClip(), 0, "--no-audio", ""));
    EXPECT_FALSE(player.IsPaused());
    EXPECT_TRUE(PumpUntil([&] { return player.IsPlaybackActive() && player.Frames()->FramesPublished() >= 10; }, kLibVlcMs));
}

// Asked to go to its very end, a file without an index ends; it never shows the smear of a seek
// that failed half-way. Every picture it shows is one of the file's own.
TEST_F(PlayerTest, AFileWithoutAnIndexAskedToItsEndEndsWithoutASmear)
{
    const std::string clip = PipedMatroskaClip();
    const StreamEnds measured = MediaProbe::MeasureStreams(mediatest::Wide(clip));
    // Opened alone (the header names no length) and as a page opens it, with its measure's end.
    const std::optional<PictureFacts> facts[] = { std::nullopt, PictureFacts { 16.0 / 9, std::llround(measured.lastPicture * 1000) } };
    for (const std::optional<PictureFacts>& picture : facts) {
        SCOPED_TRACE(picture ? "measured" : "alone");
        CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
        ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", "", picture));
        ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 10; }, kLibVlcMs));
        player.SetPositionPermille(1000);
        ASSERT_TRUE(PumpUntil([&] { return Ended(player); }, kLibVlcMs));
        const std::shared_ptr<const VideoFrame> last = player.Frames()->Latest();
        ASSERT_TRUE(last);
        EXPECT_TRUE(TimeOf(MatchShownFrame(clip, *last, std::max<int64_t>(0, last->ms), 6000)).has_value())
            << "the last picture shown is none of the file's";
    }
}

// A file written to a pipe (no index, no length in its header), paused and sent to its very end as
// a page sends it, with the page's measure: the preview shows the last picture, at that picture's
// time, and a capture of the shown picture (seeking to its time as the page's capture does) takes
// the last picture, not the one the pause stood at.
TEST_F(PlayerTest, APausedSeekToTheEndOfAPipedFileShowsAndCapturesItsLastPicture)
{
    const OnTwoProcessors small;
    constexpr int kFrameMs = 40, kLastNumber = 99;  // 4 s at 25 frames a second
    const std::string clip = mediatest::Folder() + "numbered piped.mkv";
    ASSERT_TRUE(mediatest::Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + kNumbers
                                 + "' -t 4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f matroska - | cat > '" + clip + "'"));
    // The page's measure: the packets name the last picture's time where the header names none.
    const StreamEnds measured = MediaProbe::MeasureStreams(mediatest::Wide(clip));
    ASSERT_EQ(std::llround(measured.lastPicture * 1000), kLastNumber * kFrameMs);
    std::optional<PictureFacts> picture = ReadPictureFacts(clip);
    ASSERT_TRUE(picture);
    ASSERT_LT(picture->lastMs, 0) << "the header names a length: not a file written to a pipe";
    picture->streams = measured;

    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", "", picture));
    // Paused at its first picture: on a busy machine its four seconds can pass before a fifth shows.
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 1; }, kLibVlcMs));
    player.PausePlayback();
    ASSERT_TRUE(PumpUntil([&] { return !player.IsPlaybackActive(); }, kLibVlcMs));
    const int pausedAt = NumberShown(*player.Frames()->Latest());
    ASSERT_LT(pausedAt, kLastNumber - 10) << "the clip ran to its end before the pause";

    player.SetPositionPermille(1000);
    std::shared_ptr<const VideoFrame> shown;
    EXPECT_TRUE(PumpUntil([&] {
        shown = player.Frames()->Latest();
        return NumberShown(*shown) == kLastNumber;
    }, kLibVlcMs)) << "it shows picture " << NumberShown(*shown) << "; paused at " << pausedAt;
    EXPECT_NEAR(shown->ms, kLastNumber * kFrameMs, kFrameMs) << "the picture was placed elsewhere";
    const int64_t ms = player.PictureTimeMs(shown).value_or(-1);
    EXPECT_EQ(ms, kLastNumber * kFrameMs);

    EXPECT_EQ(CapturedNumber(clip, ms, measured), kLastNumber);
}

// A file written to a pipe that goes on past the length its header gives (its four seconds copied
// twice over): libVLC cannot go past that length, and plays on where it was when asked to. The
// pictures after such a seek carry their own time, not that of the place asked (for five seconds
// they had been placed a second past it, and a pause then looked for the picture there).
TEST_F(PlayerTest, ThePicturesAfterASeekLibVlcCannotMakeCarryTheirOwnTime)
{
    const OnTwoProcessors small;
    constexpr int kFrameMs = 40;
    const std::string piece = mediatest::Folder() + "numbered piece.mkv";
    const std::string clip = mediatest::Folder() + "numbered twice piped.mkv";
    if (!mediatest::Exists(mediatest::Wide(clip))) {
        ASSERT_TRUE(mediatest::Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + kNumbers + "' -t 4 -c:v libx264 "
                                     "-preset ultrafast -pix_fmt yuv420p -g 12 '" + piece + "' && ffmpeg -nostdin -loglevel error "
                                     "-stream_loop 1 -i '" + piece + "' -c copy -f matroska - | cat > '" + clip + "'"));
    }
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 5; }, kLibVlcMs));
    const uint64_t atSeek = player.Frames()->FramesPublished();
    player.SetPlaybackTimeMs(6000);  // in the second copy, past the header's four seconds
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= atSeek + 25; }, kLibVlcMs));
    const std::shared_ptr<const VideoFrame> shown = player.Frames()->Latest();
    EXPECT_LT(NumberShown(*shown) * kFrameMs, 4000) << "libVLC made the seek: the test shows nothing";
    EXPECT_NEAR(shown->ms, NumberShown(*shown) * kFrameMs, 500) << "picture " << NumberShown(*shown);
}

// A clip of one colour, played from its start, sent far on, paused and sent elsewhere at once, again
// and again, as queued clicks come. Two ways libVLC lost such a seek, and the preview stood at the
// old place for good: its output took the pause only after the sought picture had come, found it
// late and dropped it; and (most often on a quiet machine) its decoder paused before it reached the
// place asked, and the seek is made again.
TEST_F(PlayerTest, PausedSeeksInAStillClipSentFarOnShowThePlacesAskedFor)
{
    const OnTwoProcessors small;
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    // Large and with one key picture: a place far on takes long to decode to.
    const std::string clip = MakeClip("colour large.mp4", "color=c=0x3060C0:size=3840x2160:rate=25", 4);
    ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", ""));
    for (const int target : { 1400, 1900, 2600 }) {
        player.ResumePlayback();
        player.SetPlaybackTimeMs(0);
        const uint64_t before = player.Frames()->FramesPublished();
        ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= before + 3; }, kLibVlcMs));
        player.SetPlaybackTimeMs(3600);
        player.PausePlayback();
        player.SetPlaybackTimeMs(target);
        // The time of the picture shown is found as the page finds it.
        EXPECT_TRUE(PumpUntil([&] { return std::abs(player.ShownPictureTimeMs() - target) <= 80; }, kLibVlcMs))
            << "the preview never showed " << target << " ms; it shows " << player.ShownPictureTimeMs();
    }
}

// libVLC's output, paused, does not always show its picture again, the sign that it took the pause:
// a seek asked meanwhile, held for that sign, goes after a while all the same (it waited for good).
TEST_F(PlayerTest, ASeekHeldForAPauseThatGivesNoSignGoesAfterAWhile)
{
    struct RepeatsUnseen {
        RepeatsUnseen() { VideoFrameSource::SetRepeatsUnseenForTesting(true); }
        ~RepeatsUnseen() { VideoFrameSource::SetRepeatsUnseenForTesting(false); }
    };
    constexpr int kFrameMs = 40, kTargetMs = 3000;
    // With a subtitle file the preview shows libVLC's pictures for paused seeks.
    const std::string srt = mediatest::Folder() + "held seek.srt";
    std::ofstream(srt) << "1\n00:00:07,000 --> 00:00:08,000\nLATE\n\n";
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    ASSERT_TRUE(player.OpenAndPlay(NumberedClip(), 0, "--no-audio", ""));
    ASSERT_TRUE(player.SetSubtitleFile(srt));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 3; }, kLibVlcMs));
    const RepeatsUnseen unseen;
    player.PausePlayback();
    player.SetPlaybackTimeMs(kTargetMs);
    EXPECT_TRUE(PumpUntil([&] { return std::abs(NumberShown(*player.Frames()->Latest()) * kFrameMs - kTargetMs) <= kFrameMs; },
                          kLibVlcMs))
        << "the preview shows picture " << NumberShown(*player.Frames()->Latest());
    EXPECT_TRUE(player.IsPaused());
}

namespace {

// A camcorder's or recorder's MPEG-TS of the numbered picture with sound: 3 s at 25 frames a
// second, one key picture (as an encoder's defaults make it), its clock starting at `offset`
// seconds. The muxer sends its first clock reference 0.7 s before the first picture it stamps.
std::string TransportClip(const std::string& name, const std::string& sound, const std::string& offset, bool m2ts)
{
    const std::string path = mediatest::Folder() + name;
    if (!mediatest::Exists(mediatest::Wide(path))) {
        EXPECT_TRUE(mediatest::Shell(
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + kNumbers + "' -f lavfi -i sine -t 3 -c:v libx264 "
            "-preset ultrafast -pix_fmt yuv420p -c:a " + sound + " -output_ts_offset " + offset + " -f mpegts "
            + (m2ts ? "-mpegts_m2ts_mode 1 " : "") + "'" + path + "'"));
    }
    return path;
}

}  // namespace

// Files cameras and recorders write: an M2TS with AC-3 sound whose clock starts at 600 s, an MPEG-TS
// whose clock starts at 95,000 s and one whose clock wraps past 2^33 ticks a second in. Playing,
// each picture is placed at its own time (libVLC's clock runs 0.7 s ahead of them); paused, the
// time the page takes is the shown picture's, and a capture at that time is that picture; a seek
// made while paused, before the wrap or after it, shows the first picture at the place asked, with
// its time, and its capture is that picture too.
TEST_F(PlayerTest, OnCamcorderFilesTheTimeTakenAndTheCaptureAreThePictureShown)
{
    constexpr int kFrameMs = 40;
    const struct {
        const char* name;
        const char* sound;
        const char* offset;
        bool m2ts;
    } cases[] = {
        { "cam.m2ts", "ac3", "600", true },
        { "late.ts", "aac", "95000", false },
        { "wrap.ts", "aac", "95441.3", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = TransportClip(c.name, c.sound, c.offset, c.m2ts);
        const StreamEnds measured = MediaProbe::MeasureStreams(mediatest::Wide(clip));
        std::optional<PictureFacts> picture = ReadPictureFacts(clip);
        ASSERT_TRUE(picture);
        picture->streams = measured;  // as the page opens it
        const auto timeOf = [&measured](int number) {
            return static_cast<int64_t>(std::floor(measured.pictureStart * 1000 + number * kFrameMs + 1e-6));
        };
        CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
        ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", "", picture));
        ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 12; }, kLibVlcMs));
        const std::shared_ptr<const VideoFrame> playing = player.Frames()->Latest();
        EXPECT_LT(std::llabs(playing->ms - timeOf(NumberShown(*playing))), 300)
            << "picture " << NumberShown(*playing) << " placed at " << playing->ms << " ms";

        player.PausePlayback();
        std::shared_ptr<const VideoFrame> shown;
        ASSERT_TRUE(PumpUntil([&] {
            shown = player.Frames()->Latest();
            return !player.IsPlaybackActive() && player.IsShownTimeSettled() && player.Frames()->Latest() == shown;
        }, kLibVlcMs));
        EXPECT_EQ(player.PlaybackTimeMs(), timeOf(NumberShown(*shown))) << "picture " << NumberShown(*shown);
        EXPECT_EQ(CapturedNumber(clip, player.PlaybackTimeMs(), measured), NumberShown(*shown));

        for (const int64_t target : { 2000, 500 }) {
            SCOPED_TRACE(target);
            int want = 0;
            while (timeOf(want) < target)
                ++want;
            player.SetPlaybackTimeMs(static_cast<int>(target));
            EXPECT_TRUE(PumpUntil([&] {
                shown = player.Frames()->Latest();
                return player.State() == PlayerState::Paused && NumberShown(*shown) == want && player.IsShownTimeSettled();
            }, kLibVlcMs)) << "it shows picture " << NumberShown(*shown) << ", " << PlayerStateName(player.State());
            EXPECT_EQ(player.PlaybackTimeMs(), timeOf(want));
            EXPECT_EQ(CapturedNumber(clip, player.PlaybackTimeMs(), measured), want);
        }
        player.StopPlayback();
    }
}

// The player's own filter: an event of an earlier open, handed over by libVLC's callback after the
// next file opened in the same player, neither ends nor fails nor moves the file that plays now.
TEST_F(PlayerTest, AnEventOfAnEarlierOpenLeavesTheFileThatPlaysNow)
{
    CAVPlayer& player = AddPlayer().Player();
    ASSERT_TRUE(player.OpenAndPlay(ColourClip(), 0, "--no-audio", ""));
    const unsigned earlier = player.CurrentOpen();
    ASSERT_TRUE(player.OpenAndPlay(MakeClip("long blue.mp4", "color=c=blue:size=160x120:rate=25", 30), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player.IsPlaybackActive(); }, kLibVlcMs));
    ASSERT_NE(player.CurrentOpen(), earlier);
    g_messages.clear();
    for (const int type : { CAVPlayer::kEventEndReached, CAVPlayer::kEventError })
        player.DispatchEventForTesting(type, earlier);
    player.DispatchEventForTesting(CAVPlayer::kEventTimeChanged, earlier, 25000);
    // The pause is taken after the events on the player's thread: once paused, they were dealt with.
    player.PausePlayback();
    EXPECT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Paused; }, kLibVlcMs)) << PlayerStateName(player.State());
    EXPECT_TRUE(player.IsValid());
    EXPECT_EQ(Count(CPlayerUI::kMsgEndReached, &player), 0);
    EXPECT_LT(player.ShownTimeMs(), 20000) << "the earlier media's clock moved the picture";

    // The same end of the open that plays does end it: while paused the picture stands with its time,
    // and the page hears of the end once it plays on.
    player.DispatchEventForTesting(CAVPlayer::kEventEndReached, player.CurrentOpen());
    EXPECT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Ended; }, kLibVlcMs));
    EXPECT_TRUE(player.IsValid());
    EXPECT_EQ(Count(CPlayerUI::kMsgEndReached, &player), 0) << "an end while paused is held";
    player.ResumePlayback();
    EXPECT_TRUE(PumpUntil([&] { return Count(CPlayerUI::kMsgEndReached, &player) == 1; }, kLibVlcMs));
    EXPECT_FALSE(player.IsValid());
}

// A preview with a subtitle file shows libVLC's picture for a paused seek. libVLC now and then loses
// such a seek and shows nothing more: the seek is made again once its picture has not come.
TEST_F(PlayerTest, APausedSeekLibVlcLosesIsMadeAgain)
{
    // libVLC loses the seek and the first one made again; each wait for its picture is twice the
    // one before (a slow decoder is given the time it needs).
    struct LosingSeeks {
        LosingSeeks() { CAVPlayer::LoseNextPausedSeeksForTesting(2); }
        ~LosingSeeks() { CAVPlayer::LoseNextPausedSeeksForTesting(0); }
    };
    struct WatchedWaits {
        WatchedWaits()
        {
            CAVPlayer::SetSeekWatchHookForTesting([this](std::chrono::milliseconds wait) {
                std::lock_guard guard(lock);
                waits.push_back(wait.count());
            });
        }
        ~WatchedWaits() { CAVPlayer::SetSeekWatchHookForTesting({}); }
        std::mutex lock;
        std::vector<long long> waits;
    } watched;
    constexpr int kFrameMs = 40, kTargetMs = 3000;
    const std::string srt = mediatest::Folder() + "lost seek.srt";
    std::ofstream(srt) << "1\n00:00:07,000 --> 00:00:08,000\nLATE\n\n";
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    ASSERT_TRUE(player.OpenAndPlay(NumberedClip(), 0, "--no-audio", ""));
    ASSERT_TRUE(player.SetSubtitleFile(srt));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 3; }, kLibVlcMs));
    player.PausePlayback();
    ASSERT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Paused; }, kLibVlcMs));
    const LosingSeeks losing;
    player.SetPlaybackTimeMs(kTargetMs);
    EXPECT_TRUE(PumpUntil([&] { return std::abs(NumberShown(*player.Frames()->Latest()) * kFrameMs - kTargetMs) <= kFrameMs; },
                          kLibVlcMs))
        << "the preview shows picture " << NumberShown(*player.Frames()->Latest());
    EXPECT_TRUE(player.IsPaused());
    std::lock_guard guard(watched.lock);
    ASSERT_GE(watched.waits.size(), 3u) << "the seek was not made twice more";
    for (size_t i = 1; i < watched.waits.size(); ++i)
        EXPECT_EQ(watched.waits[i], 2 * watched.waits[i - 1]) << "wait " << i;
}

namespace {

double Luminance(uint32_t pixel)
{
    return 0.299 * ((pixel >> 16) & 0xFF) + 0.587 * ((pixel >> 8) & 0xFF) + 0.114 * (pixel & 0xFF);
}

// The share of a picture's pixels that stand out from both rows beside them the same way, as where
// two fields of different moments are woven into one picture; a whole picture has next to none.
double CombedShare(const VideoFrame& frame)
{
    const auto at = [&frame](int x, int y) { return Luminance(frame.pixels[static_cast<size_t>(y) * frame.width + x]); };
    long combed = 0, counted = 0;
    for (int y = 1; y + 1 < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x, ++counted)
            combed += (at(x, y) - at(x, y - 1)) * (at(x, y) - at(x, y + 1)) > 400;
    return counted > 0 ? static_cast<double>(combed) / counted : 0;
}

}  // namespace

// A camcorder's interlaced picture (two fields of different moments in each stored frame, a bar
// crossing between them) is shown whole while it plays, stays whole once paused, and the player's
// own picture of a place sent to while paused is whole too.
TEST_F(PlayerTest, AnInterlacedPictureIsWholePlayingPausedAndSentElsewhere)
{
    constexpr double kWoven = 0.02;  // the bar's woven edges make a tenth of the picture's pixels
    CAVPlayer& player = AddPlayer({ 0, 0, 160, 120 }).Player();  // the stored size: rows are the file's rows
    const std::string clip = mediatest::Narrow(mediatest::Fixture("interlaced.mp4"));
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 10; }, kLibVlcMs));
    EXPECT_LT(CombedShare(*player.Frames()->Latest()), kWoven) << "libVLC's picture is woven";
    player.PausePlayback();
    ASSERT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Paused && player.IsShownTimeSettled(); }, kLibVlcMs));
    EXPECT_LT(CombedShare(*player.Frames()->Latest()), kWoven) << "the paused picture is woven";
    // No picture of libVLC's comes after the seek: the next one is the player's own.
    const PicturesHeld held;
    const uint64_t shown = player.Frames()->FramesPublished();
    player.SetPlaybackTimeMs(500);
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() > shown && player.IsShownTimeSettled(); }, kLibVlcMs))
        << "the player's own picture never came";
    EXPECT_LT(CombedShare(*player.Frames()->Latest()), kWoven) << "the player's own picture is woven";
}

// The player's own picture of a paused seek fits the size the output told the player, by value:
// no thread of the player asks a window for its size.
TEST_F(PlayerTest, APausedSeeksOwnPictureFitsTheSizeTheOutputToldThePlayer)
{
    CAVPlayer player;  // no output window at all
    player.Frames()->SetOutputSize({ 200, 100 });
    ASSERT_TRUE(player.OpenAndPlay(NumberedClip(), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 3; }, kLibVlcMs));
    EXPECT_EQ(player.Frames()->Latest()->height, 100);  // libVLC's pictures fit it too
    player.PausePlayback();
    player.SetPlaybackTimeMs(3000);
    std::shared_ptr<const VideoFrame> shown;
    ASSERT_TRUE(PumpUntil([&] {
        shown = player.Frames()->Latest();
        return player.State() == PlayerState::Paused && NumberShown(*shown) == 75;
    }, kLibVlcMs)) << "it shows picture " << NumberShown(*shown);
    EXPECT_EQ(shown->width, 133);
    EXPECT_EQ(shown->height, 100);
}

namespace {

// The picture a smear shows plainly on: every pixel changes from picture to picture, and each
// picture's number stands in binary in eight boxes along its top (bit 0 on the left, white for 1).
std::string ChangingNumberedGraph(int width, int height)
{
    std::string graph = "mandelbrot=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25";
    for (int bit = 0; bit < 8; ++bit)
        for (const bool one : { true, false })
            graph += ",drawbox=x=" + std::to_string(bit * width / 8) + ":y=0:w=" + std::to_string(width / 8)
                   + ":h=20:t=fill:color=" + (one ? "white" : "black") + ":enable='" + (one ? "gt" : "eq") + "(bitand(n\\,"
                   + std::to_string(1 << bit) + ")\\,0)'";
    return graph;
}

// A phone's recording of ChangingNumberedGraph: 10 s, its only key picture its first; upright
// (120x160), stored on its side (160x120) with the rotation that shows it upright.
std::string ChangingNumberedPhoneClip()
{
    const std::string path = mediatest::Folder() + "changing numbered phone.mp4";
    if (mediatest::Exists(mediatest::Wide(path)))
        return path;
    // The rotation 90 turns it back counter-clockwise to be shown.
    const std::string stored = mediatest::Folder() + "stored phone.mp4";
    EXPECT_TRUE(mediatest::Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i \"" + ChangingNumberedGraph(120, 160)
                                 + ",transpose=clock\" -t 10 -c:v libx264 -preset ultrafast -g 1000 -pix_fmt yuv420p '" + stored + "'"));
    EXPECT_TRUE(mediatest::Shell("ffmpeg -nostdin -loglevel error -y -i '" + stored + "' -c copy -metadata:s:v:0 rotate=90 '"
                                 + path + "'"));
    return path;
}

// A bare H.264 stream of ChangingNumberedGraph (as some cameras write it): 4 s, a key picture every
// two seconds. Without an index, a seek lands between key pictures.
std::string ChangingNumberedStream()
{
    const std::string path = mediatest::Folder() + "changing numbered.h264";
    if (!mediatest::Exists(mediatest::Wide(path))) {
        EXPECT_TRUE(mediatest::Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i \"" + ChangingNumberedGraph(160, 120)
                                     + "\" -t 4 -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -f h264 '" + path + "'"));
    }
    return path;
}

// The number a picture of ChangingNumberedGraph shows (upright).
int NumberAtTheTop(const VideoFrame& frame)
{
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const uint32_t pixel = frame.pixels[static_cast<size_t>(frame.height / 24) * frame.width + (bit * 2 + 1) * frame.width / 16];
        if (Luminance(pixel) > 128)
            number |= 1 << bit;
    }
    return number;
}

// Each picture of a clip as the encoder decodes it upright, reduced to the player's grid.
std::vector<LuminanceGrid> GridsOfEveryPicture(const std::string& clip)
{
    std::vector<LuminanceGrid> grids;
    const std::string raw = mediatest::Folder() + "grids.gray";
    if (!mediatest::Shell("ffmpeg -nostdin -loglevel error -y -i '" + clip + "' -vf 'scale=" + std::to_string(kShownGridSide) + ":"
                          + std::to_string(kShownGridSide) + ":flags=area,format=gray' -f rawvideo '" + raw + "'"))
        return grids;
    std::ifstream file(raw, std::ios::binary);
    std::vector<unsigned char> cells(kShownGridSide * kShownGridSide);
    while (file.read(reinterpret_cast<char*>(cells.data()), static_cast<std::streamsize>(cells.size()))) {
        LuminanceGrid grid {};
        std::copy(cells.begin(), cells.end(), grid.begin());
        grids.push_back(grid);
    }
    return grids;
}

// How far apart two grids are, their mean brightness taken out: next to nothing for one picture.
double GridDistance(const LuminanceGrid& a, const LuminanceGrid& b)
{
    double meanA = 0, meanB = 0, sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= a.size();
    meanB /= b.size();
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::fabs((a[i] - meanA) - (b[i] - meanB));
    return sum / a.size();
}

// Follows the pictures a player shows, each against the file's own picture of the number it shows.
class PictureWatch {
public:
    static constexpr double kWhole = 2.0;  // a whole picture is within two grey levels of the file's; smears are far off

    PictureWatch(const CAVPlayer& player, std::vector<LuminanceGrid> grids)
        : m_player(player)
        , m_grids(std::move(grids))
    {
    }
    // Looks at the picture shown now, once; true once a picture of `number` or later has been shown.
    bool ReachedPicture(int number)
    {
        const std::shared_ptr<const VideoFrame> shown = m_player.Frames()->Latest();
        if (shown && shown->serial != m_seen) {
            m_seen = shown->serial;
            m_last = NumberAtTheTop(*shown);
            const double distance = Distance(*shown, m_last);
            m_worst = std::max(m_worst, distance);
            m_smears += distance > kWhole;
            m_furthest = std::max(m_furthest, m_last);
        }
        return m_furthest >= number;
    }
    // How far `shown` is from the file's picture of `number`.
    double Distance(const VideoFrame& shown, int number) const
    {
        return number < static_cast<int>(m_grids.size()) ? GridDistance(GridOfShownFrame(shown), m_grids[number]) : 1e9;
    }
    int Last() const { return m_last; }
    int Smears() const { return m_smears; }
    double Worst() const { return m_worst; }

private:
    const CAVPlayer& m_player;
    std::vector<LuminanceGrid> m_grids;
    uint64_t m_seen = 0;
    int m_last = -1, m_furthest = -1, m_smears = 0;
    double m_worst = 0;
};

// While it lives, each picture libVLC decodes waits before it is shown, as on a machine too busy
// to keep up: libVLC's decoder falls seconds behind and drops pictures undecoded.
struct BusyMachine {
    // About 17 pictures a second of a file's 25, each a frame and a half after the one before: late
    // pictures come at a pace of their own, off the beat of the frames (pictures two frames apart, on
    // the beat, would be the file's every other one shown at its time).
    static constexpr int kOffTheBeatMs = 50;
    explicit BusyMachine(int waitMs = 100) { VideoFrameSource::SetSlowOutputForTesting(std::chrono::milliseconds(waitMs)); }
    ~BusyMachine() { VideoFrameSource::SetSlowOutputForTesting(std::chrono::milliseconds(0)); }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;
};

struct EveryOtherPictureUnshown {
    EveryOtherPictureUnshown() { VideoFrameSource::SetEveryOtherPictureUnshownForTesting(true); }
    ~EveryOtherPictureUnshown() { VideoFrameSource::SetEveryOtherPictureUnshownForTesting(false); }
    EveryOtherPictureUnshown(const EveryOtherPictureUnshown&) = delete;
    EveryOtherPictureUnshown& operator=(const EveryOtherPictureUnshown&) = delete;
};

}  // namespace

// A phone's recording (stored on its side) after a seek while it plays, on a machine too busy to
// keep up: libVLC's decoder falls behind and drops pictures undecoded, and every picture it decodes
// after one of them is a smear until the next key picture (this clip has none). No such picture is
// shown: each one shown is the file's own picture of its number, and the preview goes on from where
// the sound is. Paused then, the picture is the file's own too, upright, not a grey one.
TEST_F(PlayerTest, OnABusyMachineEveryPictureShownAfterASeekIsWhole)
{
    if (!std::getenv("QUILL_PLAYER_TURNED_CHILD")) {
        EXPECT_TRUE(RunTurnedCasesInAChild("PlayerTest.OnABusyMachineEveryPictureShownAfterASeekIsWhole"))
            << "the turned case failed";
        return;
    }
    const std::string clip = ChangingNumberedPhoneClip();
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    PictureWatch watch(player, GridsOfEveryPicture(clip));
    const BusyMachine busy;
    ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 2; }, kLibVlcMs));
    player.SetPlaybackTimeMs(1000);
    // Every picture shown until the preview has gone on from where the sound is, well past where a
    // decoder a few pictures a second could have come.
    EXPECT_TRUE(PumpUntil([&] { return watch.ReachedPicture(150); }, kLibVlcMs)) << "the preview stood at picture " << watch.Last();
    EXPECT_EQ(watch.Smears(), 0) << "the worst picture was " << watch.Worst() << " grey levels off the file's";

    player.PausePlayback();
    std::shared_ptr<const VideoFrame> paused;
    ASSERT_TRUE(PumpUntil([&] {
        paused = player.Frames()->Latest();
        return player.State() == PlayerState::Paused && player.IsShownTimeSettled() && player.Frames()->Latest() == paused;
    }, kLibVlcMs));
    const int number = NumberAtTheTop(*paused);
    EXPECT_LT(watch.Distance(*paused, number), PictureWatch::kWhole) << "the paused picture " << number;
    EXPECT_LT(paused->width, paused->height) << "the paused picture is not upright";
}

// Paused while it starts again after its decoder dropped a picture (on a busy machine that is where
// the sound is, seconds past the last whole picture), the preview stays on the picture on screen at
// the click, not the first picture of the media started again, and takes that picture's time;
// played again, it goes on from that picture.
TEST_F(PlayerTest, APauseWhileItStartsAgainStaysOnThePictureOnScreen)
{
    constexpr int kFrameMs = 40;
    CAVPlayer& player = AddPlayer({ 0, 0, 160, 120 }).Player();
    ASSERT_TRUE(player.OpenAndPlay(NumberedClip(), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->FramesPublished() >= 25; }, kLibVlcMs));
    // The media started again shows its first picture a good while later: the pause comes first.
    std::atomic<bool> started { false };
    CAVPlayer::SetStartHookForTesting([&] {
        VideoFrameSource::SetSlowOutputForTesting(std::chrono::milliseconds(3000));
        started = true;
    });
    player.DropAPictureForTesting();
    ASSERT_TRUE(PumpUntil([&] { return started && player.State() == PlayerState::Opening; }, kLibVlcMs));
    const std::shared_ptr<const VideoFrame> onScreen = player.Frames()->Latest();
    player.PausePlayback();
    CAVPlayer::SetStartHookForTesting({});
    VideoFrameSource::SetSlowOutputForTesting(std::chrono::milliseconds(0));
    ASSERT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Paused && player.IsShownTimeSettled(); }, kLibVlcMs));
    const std::shared_ptr<const VideoFrame> paused = player.Frames()->Latest();
    EXPECT_EQ(paused->serial, onScreen->serial) << "picture " << NumberShown(*paused) << " replaced " << NumberShown(*onScreen);
    EXPECT_EQ(player.ShownTimeMs(), NumberShown(*onScreen) * kFrameMs);

    player.ResumePlayback();
    std::shared_ptr<const VideoFrame> next;
    ASSERT_TRUE(PumpUntil([&] {
        next = player.Frames()->Latest();
        return next->serial != paused->serial;
    }, kLibVlcMs));
    EXPECT_LE(std::abs(NumberShown(*next) - NumberShown(*onScreen)), 5) << "it went on from picture " << NumberShown(*next);
}

// Sent a few seconds on while it plays on a busy machine, the preview places its pictures by one of
// the place it was sent to: libVLC can still show a picture or two of the place it left, whose own
// time, found by its looks, would put every picture after it seconds before its own.
TEST_F(PlayerTest, OnABusyMachineThePicturesAfterASeekCarryTheirOwnTime)
{
    constexpr int kFrameMs = 40, kSeekMs = 4000;
    CAVPlayer& player = AddPlayer({ 0, 0, 160, 120 }).Player();
    const BusyMachine busy(BusyMachine::kOffTheBeatMs);
    ASSERT_TRUE(player.OpenAndPlay(NumberedClip(), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] {
        const std::shared_ptr<const VideoFrame> first = player.Frames()->Latest();
        return first && NumberShown(*first) >= 10;
    }, kLibVlcMs));
    player.SetPlaybackTimeMs(kSeekMs);
    std::shared_ptr<const VideoFrame> shown;
    ASSERT_TRUE(PumpUntil([&] {
        shown = player.Frames()->Latest();
        return NumberShown(*shown) * kFrameMs >= kSeekMs + 1200;
    }, kLibVlcMs)) << "it stood at picture " << NumberShown(*shown);
    EXPECT_NEAR(shown->ms, NumberShown(*shown) * kFrameMs, 2 * kFrameMs) << "picture " << NumberShown(*shown);
}

// libVLC's output can leave pictures unshown and tell of none (after its own seek, about one in three
// of some files): counted one by one, the pictures on screen fall further and further behind their time.
TEST_F(PlayerTest, PicturesLibVlcLeavesUnshownAreCountedAllTheSame)
{
    constexpr int kFrameMs = 40;
    CAVPlayer& player = AddPlayer({ 0, 0, 160, 120 }).Player();
    const EveryOtherPictureUnshown unshown;
    ASSERT_TRUE(player.OpenAndPlay(NumberedClip(), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->Latest() != nullptr; }, kLibVlcMs));
    player.SetPlaybackTimeMs(1000);
    std::shared_ptr<const VideoFrame> shown;
    ASSERT_TRUE(PumpUntil([&] {
        shown = player.Frames()->Latest();
        return shown && NumberShown(*shown) * kFrameMs >= 6000;
    }, kLibVlcMs));
    EXPECT_NEAR(shown->ms, NumberShown(*shown) * kFrameMs, 4 * kFrameMs) << "picture " << NumberShown(*shown);
}

// Where pictures went unshown, those shown are placed by the clock; libVLC's output can come to show
// every picture late instead (the machine got busy): then each is the next again, not at the clock.
TEST_F(PlayerTest, PicturesPlacedByTheClockAreCountedAgainOnceTheyComeLate)
{
    constexpr int kFrameMs = 40;
    CAVPlayer& player = AddPlayer({ 0, 0, 160, 120 }).Player();
    std::optional<EveryOtherPictureUnshown> unshown(std::in_place);
    ASSERT_TRUE(player.OpenAndPlay(MakeClip("numbered long.mp4", kNumbers, 20), 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return player.Frames()->Latest() != nullptr; }, kLibVlcMs));
    player.SetPlaybackTimeMs(400);  // libVLC's own seek
    ASSERT_TRUE(PumpUntil([&] {
        const std::shared_ptr<const VideoFrame> shown = player.Frames()->Latest();
        return shown && NumberShown(*shown) >= 50 && std::llabs(shown->ms - NumberShown(*shown) * kFrameMs) <= 2 * kFrameMs;
    }, kLibVlcMs)) << "with every other picture unshown, the pictures shown never came to their own time";
    unshown.reset();
    const BusyMachine busy(50);  // about 20 pictures a second of the file's 25
    const int from = NumberShown(*player.Frames()->Latest());
    std::shared_ptr<const VideoFrame> shown;
    ASSERT_TRUE(PumpUntil([&] {
        shown = player.Frames()->Latest();
        return NumberShown(*shown) >= from + 100;
    }, kLibVlcMs));
    EXPECT_NEAR(shown->ms, NumberShown(*shown) * kFrameMs, 4 * kFrameMs) << "picture " << NumberShown(*shown);
}

// On a busy machine libVLC shows every picture later than the one before, further and further
// behind its clock: each picture on screen is placed a frame after the one before all the same, not
// where the clock is, and once the first one's looks have told where it is (it came late too), at
// its own time; a pause stays on the picture on screen and takes its own time.
TEST_F(PlayerTest, OnABusyMachineThePictureOnScreenCarriesItsOwnTimeAndAPauseStaysOnIt)
{
    CAVPlayer& player = AddPlayer({ 0, 0, 160, 120 }).Player();
    const std::string clip = NumberedClip();
    const BusyMachine busy(BusyMachine::kOffTheBeatMs);
    ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", ""));
    int lastChecked = -1;
    std::optional<int64_t> firstOffset;
    int64_t offset = 0;
    const auto shownNumber = [&] {
        const std::shared_ptr<const VideoFrame> shown = player.Frames()->Latest();
        const int number = shown ? NumberShown(*shown) : -1;
        if (shown && number != lastChecked) {
            offset = shown->ms - number * 40;
            if (!firstOffset)
                firstOffset = offset;
            EXPECT_LE(offset, *firstOffset + 40) << "picture " << number << " at " << shown->ms << " ms";
            lastChecked = number;
        }
        return number;
    };
    // Until the pictures run well behind the clock (a second or more), each at its own time.
    ASSERT_TRUE(PumpUntil([&] { return shownNumber() >= 75 && std::llabs(offset) <= 40; }, kLibVlcMs))
        << "picture " << lastChecked << " was placed " << offset << " ms from its time";
    player.PausePlayback();
    const int paused = NumberShown(*player.Frames()->Latest());
    ASSERT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Paused && player.IsShownTimeSettled(); }, kLibVlcMs));
    EXPECT_EQ(NumberShown(*player.Frames()->Latest()), paused) << "the picture on screen at the pause";
    EXPECT_EQ(player.PlaybackTimeMs(), paused * 40);
}

// A seek while it plays into a file without an index lands between key pictures: libVLC's decoder
// then starts on pictures whose references it never saw, a smear until the next key picture. No such
// picture is shown: the last whole one stays until the next key picture, and the preview goes on.
TEST_F(PlayerTest, ASeekBetweenKeyPicturesShowsNoSmear)
{
    const std::string clip = ChangingNumberedStream();
    CAVPlayer& player = AddPlayer({ 0, 0, 320, 240 }).Player();
    PictureWatch watch(player, GridsOfEveryPicture(clip));
    ASSERT_TRUE(player.OpenAndPlay(clip, 0, "--no-audio", ""));
    ASSERT_TRUE(PumpUntil([&] { return watch.ReachedPicture(5); }, kLibVlcMs));
    player.SetPlaybackTimeMs(1400);  // picture 35, between the key pictures 0 and 50
    EXPECT_TRUE(PumpUntil([&] { return watch.ReachedPicture(60); }, kLibVlcMs)) << "the preview stood at picture " << watch.Last();
    EXPECT_EQ(watch.Smears(), 0) << "the worst picture was " << watch.Worst() << " grey levels off the file's";
}

// A worker still waiting on a preview's open when the control goes (a shut-down whose wait for its
// workers ran out) holds the player by its weak handle: the player it holds stays whole, stopped
// with the control, until the worker lets go; a worker coming later finds it gone.
TEST_F(PlayerTest, AWorkerHoldingThePlayerOutlivesTheControlSafely)
{
    auto control = std::make_unique<CPlayerUI>();
    ASSERT_EQ(control->BindOutputWindow(PlayerOutputWindow::Create(m_host)), 1);
    const std::weak_ptr<CAVPlayer> handle = control->WeakPlayer();
    CAVPlayer::Media media;
    media.path = ColourClip();
    media.option1 = "--no-audio";
    const unsigned open = control->Player().AskOpen(media);
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false, controlGone = false, stoppedWithIt = false;
    std::thread worker([&] {
        const std::shared_ptr<CAVPlayer> player = handle.lock();
        {
            std::lock_guard guard(lock);
            holding = player != nullptr;
        }
        changed.notify_all();
        if (!player)
            return;
        player->WaitForOpen(open);
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::milliseconds(kLibVlcMs), [&] { return controlGone; });
        stoppedWithIt = player->State() == PlayerState::Stopped && !player->IsValid() && player->GetOutputWindow() != nullptr;
    });
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::milliseconds(kLibVlcMs), [&] { return holding; }));
    }
    control.reset();
    {
        std::lock_guard guard(lock);
        controlGone = true;
    }
    changed.notify_all();
    worker.join();
    EXPECT_TRUE(stoppedWithIt) << "the control's end did not stop the player the worker held";
    EXPECT_EQ(handle.lock(), nullptr) << "the player outlived its last holder";
}
