/*
 * Tests how clip adjustments are planned as ffmpeg runs and how they export on real files. The
 * planner tests call PlanAdjustRuns directly and read each run's command text. They check the eq
 * terms, how reverse, turn and speed split into chained runs with progress shares, where the
 * chosen size is applied, and how stream start offsets are kept. The fixture tests fill the main
 * window's adjust page and call TakeJobInput, ExportAdjusted and FinishPageExport in that order.
 * They then probe the output for size, duration, sound, corner colours and flash/beep timing, and
 * check history, messages, child processes and leftover temp files.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "MediaTestSupport.h"
#include "PageExportSetup.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/AdjustExport.h"
#include "media/CommandText.h"

using namespace mediatest;

namespace {

// Intermediate paths given to the planner; in the three-run case the first two runs are checked to
// write different files.
const std::wstring kTemp[2] = { L"/t/one.mp4", L"/t/two.mp4" };

// Every planner test shares this executable, source and destination, so only the settings vary;
// the last run is expected to write "/out/dst.mp4".
std::vector<AdjustRun> Plan(const AdjustSettings& settings)
{
    return PlanAdjustRuns(settings, L"ffmpeg.exe", L"/in/src.mp4", L"/out/dst.mp4", kTemp);
}

// In the cases below, a slider at 100 leaves its term out of the eq graph.
AdjustSettings Sliders(int brightness, int saturation, int contrast)
{
    AdjustSettings s;
    s.brightness = brightness;
    s.saturation = saturation;
    s.contrast = contrast;
    return s;
}

}  // namespace

// Brightness 150, 40 and 0 give 0.5, -0.6 and -1.0, which is (b-100)/100; contrast 150 gives 1.5.
// Terms are joined by ':' in the order brightness, then saturation, and are printed with six
// decimals.
TEST(AdjustPlan, EqTermsAreFormattedAsTheFilterTakesThem)
{
    const struct {
        AdjustSettings settings;
        const wchar_t* graph;
    } cases[] = {
        { Sliders(150, 100, 100), L"[0:v]eq=brightness=0.500000 " },
        { Sliders(40, 100, 100), L"[0:v]eq=brightness=-0.600000 " },
        { Sliders(0, 100, 100), L"[0:v]eq=brightness=-1.000000 " },
        { Sliders(100, 50, 100), L"[0:v]eq=saturation=0.749625 " },
        { Sliders(150, 200, 100), L"[0:v]eq=brightness=0.500000:saturation=2.998501 " },
        { Sliders(100, 100, 150), L"[0:v]eq=contrast=1.500000 " },
    };
    // Slider-only settings must fit in a single run that writes straight to the destination.
    for (const auto& c : cases) {
        const std::vector<AdjustRun> runs = Plan(c.settings);
        ASSERT_EQ(runs.size(), 1u);
        // A substring match leaves the rest of the command free; the message prints the whole
        // command on failure.
        EXPECT_NE(runs[0].command.find(c.graph), std::wstring::npos) << Narrow(runs[0].command);
        EXPECT_EQ(runs[0].output, L"/out/dst.mp4");
    }
}

TEST(AdjustPlan, RunsChainThroughDistinctFilesInEqualShares)
{
    // With only a size set, one run is planned, and its full text is pinned, double spaces
    // included, so any change to how the command is spaced breaks this check.
    AdjustSettings nothing;
    nothing.width = L"640";
    nothing.height = L"360";
    std::vector<AdjustRun> runs = Plan(nothing);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].command, L"ffmpeg.exe -y -i  \"/in/src.mp4\"   -s 640x360  -vcodec h264 -acodec aac -pix_fmt "
                               L"yuv420p  -preset superfast \"/out/dst.mp4\" ");

    // Reverse plus 0.8x gives two runs: the first reverses, the second changes speed and reads the
    // first's output, starting its progress at 50 of the two equal halves.
    AdjustSettings reverseSlow;
    reverseSlow.reverse = true;
    reverseSlow.speed = L"0.8x";
    runs = Plan(reverseSlow);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(runs[0].command.find(L"[0:v]reverse;[0:a]areverse"), std::wstring::npos);
    EXPECT_NE(runs[1].command.find(L"setpts=PTS/0.8 -af aresample=async=1:first_pts=0,atempo=0.8"), std::wstring::npos);
    EXPECT_EQ(runs[1].input, runs[0].output);
    EXPECT_EQ(runs[1].basePercent, 50);

    // Brightness, reverse, a 90° turn and 1.5x give three runs chained through two different
    // intermediate files.
    AdjustSettings all = Sliders(120, 100, 100);
    all.reverse = true;
    all.rotate = true;
    all.rotation = L"90°";
    all.sourceHasSound = false;  // reversing picture only; no tempo filter without sound
    all.speed = L"1.5x";
    runs = Plan(all);
    ASSERT_EQ(runs.size(), 3u);
    // Only the sum is pinned, so any split totalling 99 passes; thirds of 100 rounded down give 0,
    // 33 and 66.
    EXPECT_EQ(runs[0].basePercent + runs[1].basePercent + runs[2].basePercent, 0 + 33 + 66);
    EXPECT_NE(runs[0].output, runs[1].output);
    EXPECT_EQ(runs[2].input, runs[1].output);
    EXPECT_EQ(runs[2].output, L"/out/dst.mp4");
    // With no sound, no tempo filter is allowed in the first run and no audio reversal in the
    // second.
    EXPECT_EQ(runs[0].command.find(L"atempo"), std::wstring::npos);
    EXPECT_EQ(runs[1].command.find(L"areverse"), std::wstring::npos);

}

// The chosen size is the output's, whatever the chain: the turn's run brings the turned picture to
// it (no run before sizes the unturned one); without a turn the run that writes the output does.
TEST(AdjustPlan, TheChosenSizeReachesTheOutputWhateverTheChain)
{
    AdjustSettings turned;
    turned.rotate = true;
    turned.rotation = L"90°";
    AdjustSettings turnedBright = turned;
    turnedBright.brightness = 150;
    AdjustSettings turnedFast = turned;
    turnedFast.speed = L"1.5x";
    AdjustSettings angleWithoutSpin = Sliders(120, 100, 100);
    angleWithoutSpin.rotation = L"180°";
    AdjustSettings reversedTurned = turned;
    reversedTurned.reverse = true;
    const struct {
        const char* name;
        AdjustSettings settings;
        size_t runs;
    } cases[] = {
        { "nothing", AdjustSettings {}, 1 },
        { "brighter", Sliders(150, 100, 100), 1 },
        { "turned", turned, 1 },
        { "turned and brighter", turnedBright, 2 },
        { "turned and faster", turnedFast, 2 },
        { "angle without spin", angleWithoutSpin, 1 },
        { "reversed and turned", reversedTurned, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdjustSettings settings = c.settings;
        settings.width = L"854";
        settings.height = L"480";
        const std::vector<AdjustRun> runs = Plan(settings);
        ASSERT_EQ(runs.size(), c.runs);
        // Defaults to the last run, so when nothing turns, the size is looked for in the run that
        // writes the output.
        size_t turned = runs.size() - 1;
        bool turns = false;
        // If several runs held "transpose", the last one would be taken as the sizing run.
        for (size_t i = 0; i < runs.size(); ++i)
            if (runs[i].command.find(L"transpose") != std::wstring::npos) {
                turned = i;
                turns = true;
            }
        const std::wstring& sizing = runs[turned].command;
        EXPECT_NE(sizing.find(L"-s 854x480"), std::wstring::npos) << Narrow(sizing);
        if (turns) {
            // Within the turning run, the size option must come after the transpose filter in the
            // command text.
            EXPECT_LT(sizing.find(L"transpose"), sizing.find(L"-s 854x480")) << "sized after the turn";
        }
        // Every run before the sizing run must carry no "-s " option.
        for (size_t i = 0; i < turned; ++i)
            EXPECT_EQ(runs[i].command.find(L"-s "), std::wstring::npos) << "sized once, after the turn";
    }
}

// Every stream keeps its place through the chain, from where the source's streams start and end:
// a late sound is given silence before a change of speed, a reversal moves each stream to its
// place on the reversed clock, and a picture that starts late in a run's output keeps its start.
// The sped picture is brought back to the source's rate. Streams that start and end together
// change nothing.
TEST(AdjustPlan, StreamsKeepTheirPlacesThroughTheChain)
{
    // Builds stream bounds in seconds; lastPicture sits 0.04 s before the picture's end, which is
    // one frame at the 25/1 rate set below.
    const auto source = [](double pictureStart, double picture, double soundStart, double sound) {
        StreamEnds ends;
        ends.pictureStart = pictureStart;
        ends.picture = picture;
        ends.lastPicture = picture - 0.04;
        ends.soundStart = soundStart;
        ends.sound = sound;
        return ends;
    };
    struct Case {
        const char* name;
        StreamEnds source;
        bool reverse;
        const wchar_t* speed;
        std::vector<std::vector<std::wstring>> in, out;  // per run: texts it holds, texts it does not
    } cases[] = {
        { "together, twice as fast", source(0, 5, 0, 5), false, L"2.0x",
          { { L"setpts=PTS/2.0,fps=25/1 -af aresample=async=1:first_pts=0,atempo=2.0" } }, { { L"fps_mode" } } },
        { "late sound, twice as fast", source(0, 5, 2, 5), false, L"2.0x",
          { { L"-af aresample=async=1:first_pts=0,atempo=2.0" } }, { { L"fps_mode" } } },
        { "late picture, twice as fast", source(2, 5, 0, 5), false, L"2.0x",
          { { L"aresample=async=1:first_pts=0,atempo=2.0", L"-fps_mode:v vfr" } }, { {} } },
        { "late picture", source(2, 5, 0, 5), false, L"1.0x", { { L"-fps_mode:v vfr" } }, { { L"setpts" } } },
        { "together, reversed", source(0, 5, 0, 5), true, L"1.0x",
          { { L"[0:v]reverse;[0:a]areverse -vcodec" } }, { { L"fps_mode" } } },
        { "late sound, reversed", source(0, 5, 2, 5), true, L"1.0x",
          { { L"[0:v]reverse;[0:a]areverse,asetpts=PTS-2.000000/TB" } }, { { L"fps_mode" } } },
        { "late picture, reversed", source(2, 5, 0, 5), true, L"1.0x",
          { { L"[0:v]reverse,setpts=PTS-2.000000/TB;[0:a]areverse ", L"-fps_mode:v vfr" } }, { {} } },
        { "sound outlasting the picture, reversed, then slower", source(0, 4, 0, 6), true, L"0.5x",
          { { L"[0:v]reverse,setpts=PTS+2.000000/TB;[0:a]areverse ", L"-fps_mode:v vfr" },
            { L"setpts=PTS/0.5,fps=25/1 -af aresample=async=1:first_pts=0,atempo=0.5", L"-fps_mode:v vfr" } },
          { {}, {} } },
        { "sound stopping early, reversed, then faster", source(0, 3, 0, 1.5), true, L"1.5x",
          { { L"[0:v]reverse;[0:a]areverse,asetpts=PTS+1.500000/TB" },
            { L"-af aresample=async=1:first_pts=0,atempo=1.5" } },
          { { L"fps_mode" }, { L"fps_mode" } } },
    };
    // The length of c.in gives the expected run count; c.in and c.out are indexed by run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdjustSettings settings;
        settings.source = c.source;
        // This rate is the one the sped cases expect in "fps=25/1" after setpts.
        settings.frameRate = L"25/1";
        settings.reverse = c.reverse;
        settings.speed = c.speed;
        const std::vector<AdjustRun> runs = Plan(settings);
        ASSERT_EQ(runs.size(), c.in.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            for (const std::wstring& text : c.in[i])
                EXPECT_NE(runs[i].command.find(text), std::wstring::npos) << Narrow(text) << " in " << Narrow(runs[i].command);
            for (const std::wstring& text : c.out[i])
                EXPECT_EQ(runs[i].command.find(text), std::wstring::npos) << Narrow(text) << " in " << Narrow(runs[i].command);
        }
    }
}

namespace {

// Fixture that drives the adjust page through the main window. The view's fields, sliders and
// options stand in for the page's controls.
class AdjustExportTest : public PageExportTest {
protected:
    AdjustExportTest() : PageExportTest(L"程序 ", L"调整 'out' ") {}
    void SetUp() override
    {
        PageExportTest::SetUp();
        // The export name fixes the output file that Output() reads.
        m_main.m_exportInfo.name = L"adjusted";
        // Starts every test at speed 1.0x, with "原始" in both the turn and aspect fields; the
        // real-file cases pair that turn value with an unchanged picture size.
        m_view.fields = { { L"Comspin", L"原始" }, { L"VideoAcpect", L"原始" }, { L"Speed", L"1.0x" } };
    }

    std::wstring Output() const { return m_outFolder + L"/adjusted.mp4"; }
    // No file is left below "TempMerge" (a run's own folder in it may stay until its quit).
    bool TempMergeEmpty() const
    {
        // Walks the whole tree, so a file at any depth counts; folders alone are allowed.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Narrow(m_appFolder + L"TempMerge")))
            if (!entry.is_directory())
                return false;
        return true;
    }
};

}  // namespace

// Each case checks the probed output size, duration and sound, and that the temp folder is left
// with no files.
TEST_F(AdjustExportTest, RotationSpeedAndReverseOnRealFiles)
{
    const struct {
        const char* fixture;
        bool reverse;
        const wchar_t* rotation;
        const wchar_t* speed;
        int width, height;
        double seconds;
        bool sound;
        // Defaults to the neutral 100, so only the odd turned case brightens, which gives that
        // case a second run.
        int brightness = 100;
    } cases[] = {
        { "in put.mp4", false, L"90°", L"1.0x", 240, 320, 4.0, true },
        { "in put.mp4", false, L"原始", L"2.0x", 320, 240, 2.0, true },
        { "in put.mp4", true, L"原始", L"1.0x", 320, 240, 4.0, true },
        { "silent.mp4", true, L"180°", L"1.0x", 320, 240, 0, false },
        // 321x241: every run's picture is rounded down to even sides, which H.264 needs.
        { "odd.mp4", false, L"90°", L"1.0x", 240, 320, 2.0, true, 120 },
        { "odd.mp4", true, L"原始", L"2.0x", 320, 240, 1.0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + (c.reverse ? " reversed " : " ") + Narrow(c.rotation) + Narrow(c.speed));
        // The page receives the source path, its probed size and its duration, e.g. 4.0 s becomes
        // 4000 ms through lround.
        const OutputInfo source = Probe(Fixture(c.fixture));
        m_main.m_adjustPage.m_strAdjustSourcePath = Fixture(c.fixture);
        m_main.m_adjustPage.m_strAdjustWidth = std::to_wstring(source.width);
        m_main.m_adjustPage.m_strAdjustHeight = std::to_wstring(source.height);
        m_main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(std::lround(source.durationSeconds * 1000));
        m_view.sliders[L"brightSlider"] = c.brightness;
        // Cleared per case so that a reversal from an earlier case does not carry over.
        m_view.options.clear();
        if (c.reverse)
            m_view.options.insert(L"UpsideDown");
        // Spin is always set, so the "原始" cases check that this angle keeps the picture's
        // orientation.
        m_view.options.insert(L"Spin");
        m_view.fields[L"Comspin"] = c.rotation;
        m_view.fields[L"Speed"] = c.speed;
        // Removes the previous case's file so the probe reads only this export.
        std::filesystem::remove(Narrow(Output()));
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportAdjusted(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
        const OutputInfo info = Probe(Output());
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // The silent case gives 0 seconds, which skips the duration check.
        if (c.seconds > 0) {
            EXPECT_NEAR(info.durationSeconds, c.seconds, 0.3);
        }
        // An empty audio codec must match exactly the cases expected to have no sound.
        EXPECT_EQ(info.audioCodec.empty(), !c.sound);
        EXPECT_TRUE(TempMergeEmpty());
    }
    // Each successful export adds one history entry, six in all.
    EXPECT_EQ(m_main.HistorySnapshot().size(), std::size(cases));
}

// Recordings whose sound or picture starts 2 s late, played backwards: the flash and the beep that
// were together at 3 s (for 0.2 s) are together at 1.8 s of the 5 s.
TEST_F(AdjustExportTest, ReversedRecordingsKeepTheBeepUnderTheFlash)
{
    // Only reversal is chosen; speed stays at 1.0x and no turn applies.
    m_view.options = { L"UpsideDown" };
    for (const char* fixture : { "late sound.mp4", "late picture.mp4" }) {
        SCOPED_TRACE(fixture);
        m_main.m_adjustPage.m_strAdjustSourcePath = Fixture(fixture);
        m_main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(5000);
        std::filesystem::remove(Narrow(Output()));
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportAdjusted(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
        const Moments moments = FlashesAndBeeps(Output());
        ASSERT_EQ(moments.flashes.size(), 1u);
        ASSERT_EQ(moments.beeps.size(), 1u);
        // A flash at 3 s lasting 0.2 s ends at 3.2 s, and reversed in 5 s it starts at 5 - 3.2 =
        // 1.8 s.
        EXPECT_NEAR(moments.flashes[0], 1.8, 0.05);
        EXPECT_NEAR(moments.beeps[0], moments.flashes[0], 0.05);
    }
}

TEST_F(AdjustExportTest, RotationTurnsTheRightWay)
{
    // The source's red corner is its top left; 90 degrees turn clockwise, 270 the other way.
    const struct {
        const wchar_t* rotation;
        int width, height;
        int redX, redY;  // the corner where the red lands
    } cases[] = {
        { L"90°", 240, 320, 220, 20 },
        { L"180°", 320, 240, 300, 220 },
        { L"270°", 240, 320, 20, 300 },
    };
    m_main.m_adjustPage.m_strAdjustSourcePath = Fixture("corner.mp4");
    m_main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(1000);
    m_view.options = { L"Spin" };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.rotation));
        m_view.fields[L"Comspin"] = c.rotation;
        std::filesystem::remove(Narrow(Output()));
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportAdjusted(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
        const OutputInfo info = Probe(Output());
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // Samples 20 px in from each corner of the expected output size; e.g. 90° gives 240x320,
        // so red must land at (220, 20), the top right.
        const int corners[4][2] = { { 20, 20 }, { c.width - 20, 20 }, { 20, c.height - 20 }, { c.width - 20, c.height - 20 } };
        for (const auto& corner : corners) {
            Rgb colour;
            ASSERT_TRUE(PixelAt(Output(), corner[0], corner[1], colour));
            // Exactly one sampled corner must be red; the other three must be black.
            const bool red = corner[0] == c.redX && corner[1] == c.redY;
            EXPECT_EQ(ColourName(colour), red ? "red" : "black") << "at " << corner[0] << "," << corner[1];
        }
    }
}

// A 90° turn with brightness 150 takes two runs, yet the output must still come out at the chosen
// 160x96.
TEST_F(AdjustExportTest, ATurnedClipTakesTheChosenSize)
{
    m_main.m_adjustPage.m_strAdjustSourcePath = Fixture("corner.mp4");
    m_main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(1000);
    m_main.m_exportInfo.width = L"160";
    m_main.m_exportInfo.height = L"96";
    m_view.options = { L"Spin" };
    m_view.fields[L"Comspin"] = L"90°";
    m_view.sliders[L"brightSlider"] = 150;
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportAdjusted(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    const OutputInfo info = Probe(Output());
    EXPECT_EQ(info.width, 160);
    EXPECT_EQ(info.height, 96);
}

// A file that is not media must fail with one message, leave no output and add no history entry.
TEST_F(AdjustExportTest, UnreadableSourceFailsWithoutHistory)
{
    m_main.m_adjustPage.m_strAdjustSourcePath = Fixture("notmedia.mp4");
    m_main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(4000);
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportAdjusted(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Failed);
    EXPECT_EQ(m_messages.Messages(), std::vector<std::wstring> { L"视频文件调整失败，请您联系客服处理！" });
    EXPECT_FALSE(Exists(Output()));
    EXPECT_TRUE(m_main.HistorySnapshot().empty());
}

TEST_F(AdjustExportTest, CancelMidwayLeavesNothing)
{
    // The encoder is swapped for the one RealTimeEncoder gives.
    m_main.m_strEncoder = RealTimeEncoder().c_str();
    m_main.m_adjustPage.m_strAdjustSourcePath = Fixture("long.mp4");
    m_main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(40000);
    m_view.sliders[L"brightSlider"] = 150;
    m_view.options.insert(L"Spin");
    m_view.fields[L"Comspin"] = L"90°";
    // The input is taken before the thread starts, so the thread stops the same job that is being
    // exported.
    const ExportJobInput input = m_main.TakeJobInput(m_main.m_exportInfo);
    std::atomic<bool> finished { false };
    std::thread user([&] {
        // Waits until progress rises above zero, meaning the job has begun, or until the export
        // has returned; without the finished flag, an export that ended at zero progress would
        // leave this loop running forever.
        while (!finished && m_main.m_fJobPercent.load() <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        input.stop.Stop();
    });
    const ExportOutcome outcome = m_main.FinishPageExport(m_main.ExportAdjusted(input));
    // Set before join so the waiting thread can leave its loop.
    finished = true;
    user.join();
    EXPECT_EQ(outcome, ExportOutcome::Cancelled);
    EXPECT_FALSE(Exists(Output()));
    EXPECT_TRUE(TempMergeEmpty());
    // Cancelling must leave no child process, no message, no output file, no temp file and no
    // history entry.
    EXPECT_EQ(ChildProcessCount(), 0);
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_TRUE(m_main.HistorySnapshot().empty());
}
