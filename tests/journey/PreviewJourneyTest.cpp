// The cut page's preview as a user sees it, through the real window at 100 % and 150 %, beside two
// busy loops: every picture shows its number in eight bars across its middle, read from the screen.
// Paused, a click on the slider shows the picture of that place, and 取当前 clicked at once takes
// that picture's time (the start marker stands at it), never the picture the user moved away from;
// played again, the preview goes on from the picture paused on; a click while it plays shows the
// picture of the place clicked. On the recordings users bring: a camcorder's 1080i M2TS, a Matroska
// file written to a pipe, and a recording whose clock jumps on and then back.
#include "JourneyFixture.h"
// After the fixture: X11's macros clash with the framework's names.
#include "media/MediaProbe.h"
#include "support/BusyLoops.h"
#include "support/NumberedFrames.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <optional>
#include <vector>

namespace {

using journey::Journey;
using mediatest::ShellQuoted;

constexpr int kNumberBits = 8;
// A hand's way from the slider to the button beside it, not a wait: X input faster than any hand
// (a press, its release and the next move within a few milliseconds) has the slider take the
// pointer's next place.
constexpr std::chrono::milliseconds kHandMoves { 150 };
// How long after a pause the page may take to find the paused picture's own time, beside busy work.
constexpr int kPausedLookMs = 2500;

std::string Made(const std::string& name, const std::string& command)
{
    const std::string path = mediatest::Folder() + name;
    if (mediatest::Exists(mediatest::Wide(path)))
        return path;
    EXPECT_TRUE(mediatest::Shell("ffmpeg -nostdin -loglevel error -y " + command + " " + ShellQuoted(path + ".part")
                                 + " && mv " + ShellQuoted(path + ".part") + " " + ShellQuoted(path)))
        << "could not make " << name;
    return path;
}

// A camcorder's recording: 1080i at 29.97 pictures a second, a key picture every half second, AC-3
// sound, its clock from 600 s.
std::string Camcorder()
{
    return Made("camcorder.m2ts", NumberedPicture(1920, 1080, "30000/1001", 8) + ",setfield=tff[v]\" -map \"[v]\" -map 2 "
                                  "-c:v libx264 -preset ultrafast -g 15 -flags +ildct+ilme -x264opts tff=1 -pix_fmt yuv420p "
                                  "-c:a ac3 -mpegts_m2ts_mode 1 -output_ts_offset 600 -f mpegts");
}

// 720p written to a pipe: no index, no length in its header, a key picture every 4 s.
std::string PipedMatroska()
{
    return Made("piped.mkv", NumberedPicture(1280, 720, "25", 8) + "[v]\" -map \"[v]\" -map 2 -c:v libx264 -preset ultrafast "
                             "-g 100 -bf 3 -pix_fmt yuv420p -c:a aac -f matroska pipe:1 >");
}

// Three recordings of 3 s joined byte by byte: the clock goes on by 1000 s, then back by 500 s.
std::string JumpsOnAndBack()
{
    const std::string path = mediatest::Folder() + "jumps on and back.ts";
    if (mediatest::Exists(mediatest::Wide(path)))
        return path;
    std::string joined = "cat";
    for (const auto& [piece, offset] : { std::pair { 0, "10" }, std::pair { 1, "1013" }, std::pair { 2, "516" } }) {
        const std::string start = std::to_string(3 * piece);
        const std::string name = "jump piece " + std::to_string(piece) + ".ts";
        joined += " " + ShellQuoted(Made(name, NumberedPicture(640, 360, "25", 9) + ",trim=start=" + start
                                                   + ":duration=3,setpts=PTS-STARTPTS[v];[2]atrim=start=" + start
                                                   + ":duration=3,asetpts=PTS-STARTPTS[a]\" -map \"[v]\" -map \"[a]\" "
                                                     "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac "
                                                     "-output_ts_offset " + offset + " -f mpegts"));
    }
    EXPECT_TRUE(mediatest::Shell(joined + " > " + ShellQuoted(path)));
    return path;
}

class PreviewJourney : public Journey {
protected:
    void TearDown() override
    {
        m_busy.reset();
        Journey::TearDown();
    }

    // Two loops that keep two cores busy while they run.
    void StartBusyLoops() { m_busy.emplace(); }

    // The number the preview's picture shows on the screen, read from the one row of the screen that
    // crosses its bars; -1 where that row shows no number (no picture, or one being drawn).
    int ShownNumber() const
    {
        RECT player {};
        if (!FindControl(m_playerControl, player))
            return -1;
        // The picture lies in the middle of the player at its own shape, 16:9.
        const int width = player.right - player.left, height = player.bottom - player.top;
        const int pictureWidth = std::min(width, height * 16 / 9);
        const int left = player.left + (width - pictureWidth) / 2, middle = (player.top + player.bottom) / 2;
        Display* display = m_input->display;
        XImage* row = XGetImage(display, DefaultRootWindow(display), left, middle, pictureWidth, 1, AllPlanes, ZPixmap);
        if (row == nullptr)
            return -1;
        int number = 0;
        for (int bit = 0; bit < kNumberBits && number >= 0; ++bit) {
            const unsigned long rgb = XGetPixel(row, (bit * 20 + 10) * pictureWidth / 160, 0);
            const int red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
            const bool white = red > 200 && green > 200 && blue > 200, black = red < 56 && green < 56 && blue < 56;
            number = white ? number | (1 << bit) : black ? number : -1;
        }
        XDestroyImage(row);
        return number;
    }

    // The number the picture on screen shows once it has stood for two readings and lies within
    // `near` of `target`; the last number read when none does in time.
    int StandingNumberNear(int target, int near)
    {
        int seen = -1, standing = 0;
        journey::WaitUntil([&] {
            const int now = ShownNumber();
            standing = now == seen ? standing + 1 : 1;
            seen = now;
            return standing >= 2 && seen >= 0 && std::abs(seen - target) <= near;
        }, 30000);
        return seen;
    }

    // The second the page's time label names ("00:00:12/00:00:30"); -1 while it names none.
    int LabelSecond() const
    {
        int hours = 0, minutes = 0, seconds = 0;
        if (std::sscanf(ControlText(m_labelControl).c_str(), "%d:%d:%d", &hours, &minutes, &seconds) != 3)
            return -1;
        return hours * 3600 + minutes * 60 + seconds;
    }

    // Paused on a picture of `second`, the first second the label names other than `before` (the
    // second of the picture on screen before this one, whose paint the label's may follow): `second`,
    // where the label names only what is on the screen.
    int LabelComesTo(int second, int before)
    {
        int named = -1;
        journey::WaitUntil([&] {
            const int now = LabelSecond();
            if (now == second || (now >= 0 && now != before))
                named = now;
            return named >= 0;
        }, 30000);
        return named;
    }

    // For half a second from half a second on, as it plays, the label names the second of the picture
    // on the screen (read before and after the label): half a second behind it at most, as the page
    // hears of a new second after its picture shows, and six frames ahead (the player's own test
    // holds each picture's time to two frames).
    template <class TimeOf>
    void LabelFollowsThePicture(const TimeOf& timeOf)
    {
        const auto from = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        const auto until = from + std::chrono::milliseconds(500);
        int checked = 0;
        journey::WaitUntil([&] {
            const int number = ShownNumber(), second = LabelSecond();
            const auto now = std::chrono::steady_clock::now();
            if (now < from || number < 0 || second < 0 || ShownNumber() != number)
                return now >= until && checked > 0;
            ++checked;
            const long long behind = (timeOf(number) - 500) / 1000, ahead = timeOf(number + 6) / 1000;
            EXPECT_TRUE(second >= behind && second <= ahead) << "playing picture " << number << ", the label names " << second << " s";
            return now >= until;
        }, 30000);
        EXPECT_GT(checked, 0) << "the label was never read while it played";
    }

    // Every number the preview shows from now until one within `near` of `target`, in order.
    std::vector<int> NumbersUntil(int target, int near)
    {
        std::vector<int> seen;
        journey::WaitUntil([&] {
            const int now = ShownNumber();
            if (now >= 0 && (seen.empty() || seen.back() != now))
                seen.push_back(now);
            return now >= 0 && std::abs(now - target) <= near;
        }, 30000);
        return seen;
    }

    // Where `fraction` of the cut page's slider is on the screen.
    POINT SliderAt(double fraction)
    {
        const RECT slider = WaitControl("sliderPlay");
        return { slider.left + static_cast<int>(std::lround(fraction * (slider.right - slider.left))),
                 (slider.top + slider.bottom) / 2 };
    }

    // The time the start marker stands for on the page's timeline, and how much one pixel of it is.
    bool MarkerTime(long long lengthMs, long long& ms, double& pixelMs) const
    {
        RECT slider {}, marker {};
        if (!FindControl("sliderPlay", slider) || !FindControl("start", marker))
            return false;
        pixelMs = static_cast<double>(lengthMs) / (slider.right - slider.left);
        ms = std::llround((marker.left - slider.left) * pixelMs);
        return true;
    }

    // The cut page's journey over `path` at `dpi`.
    void PausedSeeksTakesAndPlay(const std::string& path, int dpi)
    {
        SCOPED_TRACE(testing::Message() << path << " at " << dpi * 100 / 96 << " %");
        const StreamEnds measured = MediaProbe::MeasureStreams(mediatest::Wide(path));
        const double rate = measured.rateDen > 0 ? static_cast<double>(measured.rateNum) / measured.rateDen : 25;
        const double first = std::max(0.0, measured.pictureStart);
        // The page's timeline is its measured length, from the file's first packet to its end.
        const long long lengthMs = std::llround(measured.Seconds() * 1000);
        const auto numberAt = [&](double fraction) {
            return static_cast<int>(std::ceil((fraction * lengthMs / 1000 - first) * rate - 1e-3));
        };
        const auto timeOf = [&](int number) { return std::llround((first + number / rate) * 1000); };
        StartAt(dpi);
        OpenPage("VideoCut", "TranAddFile", path);
        WaitControl("CutVideo");
        ASSERT_TRUE(journey::WaitUntil([&] { return ShownNumber() >= 5; })) << "the preview never played";
        Click("btnPause");
        WaitControl("btnPlay");  // paused
        int paused = ExpectPausedLabel(timeOf);
        // Paused seeks, each taken at once with 取当前: the last ends at a fifth, where it plays on.
        for (const double fraction : { 0.5, 0.9, 0.2 }) {
            SCOPED_TRACE(fraction);
            Click(SliderAt(fraction));
            std::this_thread::sleep_for(kHandMoves);
            Click("start_bu");
            const int before = paused;
            const int shown = StandingNumberNear(numberAt(fraction), 4);
            EXPECT_NEAR(shown, numberAt(fraction), 4) << "the picture of the place clicked";
            EXPECT_EQ(LabelComesTo(timeOf(shown) / 1000, timeOf(before) / 1000), timeOf(shown) / 1000)
                << "paused on picture " << shown << ", the label names another second";
            long long marked = -1;
            double pixelMs = 0;
            EXPECT_TRUE(journey::WaitUntil([&] {
                return MarkerTime(lengthMs, marked, pixelMs) && std::llabs(marked - timeOf(shown)) <= pixelMs + 20;
            }, 30000)) << "取当前 took " << marked << " ms where picture " << shown << " shows " << timeOf(shown) << " ms";
            paused = shown;
        }
        // Played again, it goes on from the picture paused on: the first other picture on the screen
        // is one of the next few (a busy machine paints some of them late, and one over another).
        Click("btnPlay");
        int moved = -1;
        EXPECT_TRUE(journey::WaitUntil([&] {
            moved = ShownNumber();
            return moved >= 0 && moved != paused;
        }, 30000)) << "it never played on";
        // (Beside the busy loops the first picture shown is now and then the one before the picture
        // paused on, a frame back; a second back, as libVLC's own seek landed, is what this catches.)
        EXPECT_TRUE(moved >= paused - 1 && moved <= paused + 6) << "it went on from picture " << moved << " after picture " << paused;
        // A click at three quarters while it plays, seconds on from where it plays and two before the
        // end (the label is followed for a second from the place's picture on, and the preview paused
        // before the end, where the page starts the file again): until the picture of the place shows,
        // the pictures of the place left go on, and no other comes first.
        int playing = -1;
        ASSERT_TRUE(journey::WaitUntil([&] { return (playing = ShownNumber()) >= 0; }, 30000));
        Click(SliderAt(0.75));
        const int target = numberAt(0.75);
        const std::vector<int> seen = NumbersUntil(target, 6);
        ASSERT_FALSE(seen.empty());
        EXPECT_LE(std::abs(seen.back() - target), 6) << "it never showed the place clicked";
        for (size_t i = 0; i + 1 < seen.size(); ++i) {
            EXPECT_TRUE(seen[i] >= playing - 2 && seen[i] < target - 6)
                << "picture " << seen[i] << " came between picture " << playing << " and the place clicked, " << target;
        }
        LabelFollowsThePicture(timeOf);
        Click("btnPause");
        WaitControl("btnPlay");
        ExpectPausedLabel(timeOf);
        EndProcess(m_program);
    }

    // Paused after play, the label comes to the paused picture's second once the page has the
    // picture's own time (a look at it, a second or so beside busy work), and stays there. Until then
    // it names the picture's count, which beside busy work can be a few frames off: near a second's
    // end, the second before or after. The paused picture's number.
    template <class TimeOf>
    int ExpectPausedLabel(const TimeOf& timeOf)
    {
        int standing = -1, stood = 0;
        journey::WaitUntil([&] {
            const int now = ShownNumber();
            stood = now == standing ? stood + 1 : 1;
            standing = now;
            return stood >= 3 && standing >= 0;
        }, 30000);
        const int second = static_cast<int>(timeOf(standing) / 1000);
        EXPECT_TRUE(journey::WaitUntil([&] { return LabelSecond() == second; }, kPausedLookMs))
            << "paused on picture " << standing << " after play, the label names " << LabelSecond() << " s, not " << second;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        bool stays = true;
        journey::WaitUntil([&] {
            stays = stays && LabelSecond() == second;
            return !stays || std::chrono::steady_clock::now() >= until;
        }, 30000);
        EXPECT_TRUE(stays) << "paused on picture " << standing << ", the label left its second for " << LabelSecond() << " s";
        return standing;
    }

    // The program at `dpi` in a home of its own, the windows of the program before gone from the dumps.
    void StartAt(int dpi)
    {
        m_home = m_folder + "home at " + std::to_string(dpi);
        journey::fs::create_directories(m_home);
        for (const auto& entry : journey::fs::directory_iterator(m_rects))
            journey::fs::remove(entry.path());
        StartProgram({}, { "QUILL_DPI=" + std::to_string(dpi) });
    }

    // The split page's first pause, a moment after its preview started at the split point as the
    // file loaded: the label names the paused picture's second.
    void SplitPagesFirstPause(const std::string& path, int dpi)
    {
        SCOPED_TRACE(testing::Message() << path << " at " << dpi * 100 / 96 << " %");
        const StreamEnds measured = MediaProbe::MeasureStreams(mediatest::Wide(path));
        const double rate = measured.rateDen > 0 ? static_cast<double>(measured.rateNum) / measured.rateDen : 25;
        const double first = std::max(0.0, measured.pictureStart);
        const auto timeOf = [&](int number) { return std::llround((first + number / rate) * 1000); };
        m_playerControl = "VideoSegmenPlayer";
        m_labelControl = "Segemshowtime";
        StartAt(dpi);
        OpenPage("VideoFenge", "SegmenAddFile", path);
        int started = -1;
        ASSERT_TRUE(journey::WaitUntil([&] { return (started = ShownNumber()) > 0; })) << "the preview never played";
        ASSERT_TRUE(journey::WaitUntil([&] { return ShownNumber() >= started + 20; })) << "the preview never played on";
        Click("SegembtnPause");
        WaitControl("SegembtnPlay");  // paused
        ExpectPausedLabel(timeOf);
        EndProcess(m_program);
    }

    std::optional<testsupport::BusyLoops> m_busy;
    std::string m_playerControl = "VideoCutPlayer";
    std::string m_labelControl = "showtime";
};

TEST_F(PreviewJourney, ACamcordersInterlacedM2ts)
{
    const std::string clip = Camcorder();
    StartBusyLoops();
    for (const int dpi : { 96, 144 })
        PausedSeeksTakesAndPlay(clip, dpi);
}

TEST_F(PreviewJourney, AMatroskaFileWrittenToAPipe)
{
    const std::string clip = PipedMatroska();
    StartBusyLoops();
    for (const int dpi : { 96, 144 })
        PausedSeeksTakesAndPlay(clip, dpi);
}

TEST_F(PreviewJourney, TheSplitPagesFirstPauseAfterItsFileLoaded)
{
    const std::string clip = PipedMatroska();
    StartBusyLoops();
    for (const int dpi : { 96, 144 })
        SplitPagesFirstPause(clip, dpi);
}

TEST_F(PreviewJourney, ARecordingWhoseClockJumpsOnAndBack)
{
    const std::string clip = JumpsOnAndBack();
    StartBusyLoops();
    for (const int dpi : { 96, 144 })
        PausedSeeksTakesAndPlay(clip, dpi);
}

}  // namespace
