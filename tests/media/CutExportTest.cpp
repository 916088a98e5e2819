#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "MediaTestSupport.h"
#include "PageExportSetup.h"
#include "editor/dialogs/ShowProgress.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/PageMedia.h"
#include "media/CommandText.h"

using namespace mediatest;

namespace {

const std::wstring kCutDone = L"您的视频文件已剪切完成,需要现在打开吗？";
const std::wstring kCutFailed = L"视频文件剪切失败，请您联系客服处理！";

// The cut page of `main` loaded with a 320x240 source, exporting into `folder`.
void LoadCutPage(CMainWnd& main, FakePageView& view, const std::wstring& folder)
{
    main.m_strEncoder = L"ffmpeg.exe";
    main.m_pPageView = &view;
    LoadCutSource(main, L"320", L"240");
    main.m_exportInfo.folder = folder.c_str();
    main.m_exportInfo.name = L"剪切 it's";
    main.m_exportInfo.format = L"mp4";
}

// A small 1 s WebM of one colour, with sound.
std::wstring ColourWebm(const std::string& colour)
{
    const std::string path = Folder() + colour + ".webm";
    if (!Exists(Wide(path))) {
        EXPECT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=" + colour + ":size=96x64:rate=10 "
                          "-f lavfi -i sine -t 1 -c:v libvpx -deadline realtime -cpu-used 8 -c:a libvorbis '" + path + "'"));
    }
    return Wide(path);
}

// The WebM cut of the whole of `source`: two passes, so that jobs started together overlap.
ExportResult WebmCut(CMainWnd& main, FakePageView& view, const std::wstring& folder, const std::wstring& source)
{
    LoadCutPage(main, view, folder);
    main.m_cutPage.m_strCutFile = source;
    main.m_cutPage.m_strCutWidth = L"96";
    main.m_cutPage.m_strCutHeight = L"64";
    main.m_cutPage.m_strCutInfo = L"10";
    view.SetCutRange(0.0, 1.0);
    return main.ExportCut(main.TakeJobInput(main.m_exportInfo));
}

// A cut page loaded with a 320x240 source, exporting into an awkwardly named folder.
class CutExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_outFolder = WideFolder() + L"输出 [x], y'z" + Wide(testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Narrow(m_outFolder));
        LoadCutPage(m_main, m_view, m_outFolder);
    }

    std::wstring Output(const std::wstring& suffix = L"") const
    {
        return m_outFolder + L"/剪切 it's" + suffix + L".mp4";
    }

    std::wstring m_outFolder;
    FakePageView m_view;
    MessageRecorder m_messages;
    CMainWnd m_main;
};

// The brightest luma of the output's first picture: the fixture is black, burnt-in text is white.
int FirstFrameMaxLuma(const std::wstring& path)
{
    int brightest = -1;
    WithFirstFrame(path, [&](const AVFrame& frame) {
        brightest = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                brightest = std::max<int>(brightest, frame.data[0][y * frame.linesize[0] + x]);
    });
    return brightest;
}

}  // namespace

TEST_F(CutExportTest, RangeOfAnAwkwardlyNamedSource)
{
    const std::wstring source = WideFolder() + L"源 [1], it's; a:b.mp4";
    std::filesystem::copy_file(Narrow(Fixture("in put.mp4")), Narrow(source));
    m_main.m_cutPage.m_strCutFile = source;
    m_view.SetCutRange(1.0, 3.0);

    const ExportResult result = m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo));
    m_main.m_cutPage.m_strCutFile = Fixture("in put.mp4");  // loaded before the UI thread finishes the job
    ASSERT_EQ(m_main.FinishPageExport(result), ExportOutcome::Succeeded);
    const OutputInfo out = Probe(Output());
    EXPECT_EQ(out.videoCodec, "h264");
    EXPECT_EQ(out.audioCodec, "aac");
    EXPECT_EQ(out.width, 320);
    EXPECT_EQ(out.height, 240);
    EXPECT_NEAR(out.durationSeconds, 2.0, 0.1);
    EXPECT_EQ(m_messages.Messages(), std::vector<std::wstring>({ kCutDone }));
    EXPECT_TRUE(m_view.overlaysShown);
    ASSERT_EQ(m_main.HistorySnapshot().size(), 1u);
    EXPECT_EQ(m_main.HistorySnapshot()[0].sourcePath, source);

    // The same export again does not overwrite the first; the done box names the file written.
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    EXPECT_TRUE(Probe(Output(L"(1)")).opened);
    EXPECT_EQ(m_messages.Messages().back(), kCutDone + L"\n已保存为：剪切 it's(1).mp4");
    // A name a drive refuses is written by the one rule, and named.
    m_main.m_exportInfo.name = L"rec 12:00:00";
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    EXPECT_TRUE(Probe(m_outFolder + L"/rec 12_00_00.mp4").opened);
    EXPECT_EQ(m_messages.Messages().back(), kCutDone + L"\n已保存为：rec 12_00_00.mp4");
    EXPECT_EQ(ChildProcessCount(), 0);
}

TEST_F(CutExportTest, CropMuteAndSize)
{
    m_main.m_cutPage.m_strCutFile = Fixture("in put.mp4");
    m_view.SetCutRange(0.5, 2.5);
    // 200 x 150 of the 400 x 300 preview: two thirds of a source pixel each, 133 lowered to 132.
    m_view.fields[L"cut_width"] = L"200";
    m_view.fields[L"cut_height"] = L"150";
    m_view.sliders[L"SoundSlider"] = 0;
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    OutputInfo out = Probe(Output());
    EXPECT_EQ(out.width, 132);
    EXPECT_EQ(out.height, 100);
    EXPECT_TRUE(out.audioCodec.empty());

    m_main.m_exportInfo.width = L"160";
    m_main.m_exportInfo.height = L"120";
    m_view.sliders[L"SoundSlider"] = 50;
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    out = Probe(Output(L"(1)"));
    EXPECT_EQ(out.width, 160);
    EXPECT_EQ(out.height, 120);
    EXPECT_EQ(out.audioCodec, "aac");
}

// The crop frame over the right half and the lower half of the shown picture exports exactly the
// stored pixels under it, whatever the shape of a stored pixel and at every screen scale: the
// source's four upright bands (red, green, blue, white) come out as its blue and white ones, each
// a quarter of the stored width. A picture wider than the preview box is fitted by its width.
TEST_F(CutExportTest, CropExportsTheStoredPixelsUnderTheFrame)
{
    struct Case { const char* name; int width, height; const char* pixel; };
    const Case cases[] = {
        { "square pixels", 320, 180, "1" },
        { "1440x1080 shown 16:9, at a sixth", 240, 180, "4/3" },
        { "tall pixels", 320, 180, "3/4" },
        { "wider than the box", 240, 60, "4/3" },
    };
    m_main.m_cutPage.m_strCutInfo = L"25";
    for (const Case& c : cases) {
        const std::string file = Folder() + "bands " + std::to_string(c.width) + "x" + std::to_string(c.height)
            + " " + std::string(c.pixel).replace(1, 1, "-") + ".mp4";
        const std::string band = ":size=" + std::to_string(c.width / 4) + "x" + std::to_string(c.height) + ":duration=1";
        ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red" + band + " -f lavfi -i color=c=green"
                          + band + " -f lavfi -i color=c=blue" + band + " -f lavfi -i color=c=white" + band
                          + " -filter_complex \"hstack=4,setsar=" + c.pixel + "\" -c:v libx264 -preset ultrafast "
                          "-pix_fmt yuv444p -qp 0 " + ShellQuoted(file)));
        const MediaDetails details = m_main.ReadMediaDetails(Wide(file), false);
        for (const double screenScale : { 1.0, 1.5 }) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << screenScale * 100 << " %");
            m_main.m_cutPage.m_strCutFile = Wide(file);
            m_main.m_cutPage.m_strCutWidth = details.width;
            m_main.m_cutPage.m_strCutHeight = details.height;
            m_main.m_cutPage.m_strCutAspect = details.aspect;
            m_main.m_nPreviewWidth = static_cast<int>(977 * screenScale);
            m_main.m_nPreviewHeight = static_cast<int>(360 * screenScale);
            const OverlayPlace shown = PlaceCutOverlay(std::wcstod(details.aspect.c_str(), nullptr), m_main.m_nPreviewWidth,
                                                       m_main.m_nPreviewHeight, 0, 0);
            m_main.m_cutPage.overlays.m_strCutViewWidth = std::to_wstring(shown.width);
            m_main.m_cutPage.overlays.m_strCutViewHeight = std::to_wstring(shown.height);
            m_view.SetCutRange(0, 1);
            m_view.fields[L"Xwidth"] = std::to_wstring(shown.width / 2);
            m_view.fields[L"Yheight"] = std::to_wstring(shown.height / 2);
            m_view.fields[L"cut_width"] = std::to_wstring(shown.width - shown.width / 2);
            m_view.fields[L"cut_height"] = std::to_wstring(shown.height - shown.height / 2);
            ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))),
                      ExportOutcome::Succeeded);
            const std::wstring output = EncoderPath(m_main.HistorySnapshot().front().outputPath);
            const OutputInfo out = Probe(output);
            EXPECT_NEAR(out.width, c.width / 2, 2);
            EXPECT_NEAR(out.height, c.height / 2, 2);
            const int quarter = c.width / 4;
            const std::pair<int, const char*> columns[] = {
                { 2, "blue" }, { quarter / 2, "blue" }, { quarter - 4, "blue" },
                { quarter + 4, "white" }, { quarter + quarter / 2, "white" }, { out.width - 3, "white" },
            };
            for (const auto& [x, colour] : columns) {
                Rgb got;
                ASSERT_TRUE(PixelAt(output, x, out.height / 2, got));
                EXPECT_EQ(ColourName(got), colour) << "column " << x;
            }
            ::DeleteFile(output.c_str());
        }
    }
}

TEST_F(CutExportTest, WebmGoesThroughTwoPasses)
{
    m_main.m_cutPage.m_strCutFile = Fixture("clip.webm");
    m_main.m_cutPage.m_strCutWidth = L"160";
    m_main.m_cutPage.m_strCutHeight = L"120";
    m_view.SetCutRange(0.2, 1.9);
    const std::vector<std::string> workFiles = WorkFolderFiles();
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    const OutputInfo out = Probe(Output());
    EXPECT_EQ(out.videoCodec, "h264");
    EXPECT_EQ(out.audioCodec, "mp3");
    EXPECT_NEAR(out.durationSeconds, 1.7, 0.1);
    EXPECT_EQ(WorkFolderFiles(), workFiles);  // the first pass's file is gone
    // A WebM that is no media fails in its first pass, and leaves nothing either.
    const std::wstring broken = WideFolder() + L"broken.webm";
    std::filesystem::copy_file(Narrow(Fixture("notmedia.mp4")), Narrow(broken), std::filesystem::copy_options::skip_existing);
    m_main.m_cutPage.m_strCutFile = broken;
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Failed);
    EXPECT_EQ(WorkFolderFiles(), workFiles);
    EXPECT_FALSE(Exists(Output(L"(1)")));
}

// Judged by the file: a cut too short to report a position keeps its re-encoded file (its size
// shows no stream copy replaced it), and a 23.976 fps source keeps every frame although the
// page knows its rate only as 23.
TEST_F(CutExportTest, ShortAndFractionalRateCutsKeepEveryFrame)
{
    struct Case { std::string fixture; std::wstring rate; double start, end; long long frames; } cases[] = {
        { "in put.mp4", L"25", 1.0, 1.8, 20 },
        { "film.mp4", L"23", 0.0, 10.0, 240 },
    };
    m_main.m_exportInfo.width = L"160";
    m_main.m_exportInfo.height = L"120";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        m_main.m_cutPage.m_strCutFile = Fixture(c.fixture);
        m_main.m_cutPage.m_strCutInfo = c.rate;
        m_view.SetCutRange(c.start, c.end);
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
        const OutputInfo out = Probe(EncoderPath(m_main.HistorySnapshot().front().outputPath));
        EXPECT_EQ(out.videoFrames, c.frames);
        EXPECT_NEAR(out.durationSeconds, c.end - c.start, 0.05);
        EXPECT_EQ(out.width, 160);
    }
    // The second is numbered beside the first, and its done box names it.
    EXPECT_EQ(m_messages.Messages(), std::vector<std::wstring>({ kCutDone, kCutDone + L"\n已保存为：剪切 it's(1).mp4" }));
}

// A screen recording's range that ends where one of its 5 fps frames starts: the last frame in it
// shows for its own 0.2 s, which the output, at the recorder's stamped 30 fps, ends a frame into.
TEST_F(CutExportTest, AVariableRateRangeIsJudgedByItsFramesOwnLengths)
{
    m_main.m_cutPage.m_strCutFile = Fixture("screen.webm");
    m_main.m_cutPage.m_strCutWidth = L"160";
    m_main.m_cutPage.m_strCutHeight = L"120";
    m_main.m_cutPage.m_strCutInfo = L"30";
    m_view.SetCutRange(2.6, 4.6);
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    const OutputInfo out = Probe(Output());
    EXPECT_EQ(out.videoFrames, 10);  // 2.6 to 4.4 s, every frame once
    EXPECT_NEAR(out.videoSeconds, 2.0, 0.2);
}

// A 321x241 source is re-encoded at 320x240 (H.264 needs even sides), not handed to the stream
// copy, which would start at the key frame before the range and keep the odd size.
TEST_F(CutExportTest, OddSizedSourceIsReencodedAtEvenSize)
{
    m_main.m_cutPage.m_strCutFile = Fixture("odd.mp4");
    m_main.m_cutPage.m_strCutWidth = L"321";
    m_main.m_cutPage.m_strCutHeight = L"241";
    m_view.SetCutRange(1.0, 1.8);
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    const OutputInfo out = Probe(Output());
    EXPECT_EQ(out.width, 320);
    EXPECT_EQ(out.height, 240);
    EXPECT_EQ(out.videoFrames, 20);
}

// An odd size the settings name is made even for the encoder, which refuses odd sides in 4:2:0;
// passed on as typed, the re-encode fails and the stream copy keeps the source's size.
TEST_F(CutExportTest, OddSizeTheSettingsNameIsMadeEven)
{
    m_main.m_cutPage.m_strCutFile = Fixture("in put.mp4");
    m_main.m_exportInfo.width = L"161";
    m_main.m_exportInfo.height = L"121";
    m_view.SetCutRange(0.5, 1.5);
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    const OutputInfo out = Probe(Output());
    EXPECT_EQ(out.width, 160);
    EXPECT_EQ(out.height, 120);
}

// A copy of the range would keep the source's size: a size the encoder refuses fails the cut
// rather than passing the source's size for the one asked (ExportFailureTest has the copy's cases).
TEST_F(CutExportTest, AReencodeRefusingTheAskedSizeIsNotReplacedByACopy)
{
    m_main.m_cutPage.m_strCutFile = Fixture("in put.mp4");
    m_main.m_exportInfo.width = L"abc";  // the encoder refuses this size before it encodes anything
    m_main.m_exportInfo.height = L"def";
    m_view.SetCutRange(0.0, 2.0);
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Failed);
    EXPECT_EQ(m_messages.Messages(), std::vector<std::wstring>({ kCutFailed }));
    EXPECT_TRUE(std::filesystem::is_empty(Narrow(m_outFolder)));
}

TEST_F(CutExportTest, BurntSubtitlesFollowTheSourceClock)
{
    // The fixture shows its subtitle from 0 to 1 s only, on black. (Ranges of at least a second
    // and a half: a shorter run may never report a position and end in the stream-copy retry.)
    // A double quote and a semicolon in the name, too: the filter argument is escaped for the
    // command line as well as for the filtergraph.
    const std::wstring quoted = WideFolder() + L"say \"hi\"; [a] b'c.mkv";
    std::filesystem::copy_file(Narrow(Fixture("[a] b'c.mkv")), Narrow(quoted));
    m_main.m_cutPage.m_bCutInfo1 = 1;
    struct Case { std::wstring source; double start, end; bool textVisible; };
    const Case cases[] = { { Fixture("[a] b'c.mkv"), 0.2, 2.2, true }, { quoted, 1.4, 3.0, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        m_main.m_cutPage.m_strCutFile = c.source;
        m_view.SetCutRange(c.start, c.end);
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
        const std::wstring output = m_main.HistorySnapshot().front().outputPath;  // newest first
        const int luma = FirstFrameMaxLuma(EncoderPath(output));
        EXPECT_EQ(luma > 128, c.textVisible) << "brightest luma " << luma;
    }
}

// Two jobs in this process and one in a second process cut three WebM sources into one output
// name at the same time. Each success must be a file of its own holding its own source's picture:
// a name taken by one job, or a first-pass file shared through a fixed work name, would hand one
// job's success the other's picture or none at all.
TEST_F(CutExportTest, JobsSharingOneOutputNameNeverWriteOverEachOther)
{
    const std::string childResult = Narrow(m_outFolder) + ".child";
    std::thread secondEditor([&] {
        const auto quoted = [](const std::string& text) {
            std::string out = "'";
            for (char c : text)
                out += c == '\'' ? std::string("'\\''") : std::string(1, c);
            return out + "'";
        };
        Shell("QUILL_CLAIM_FOLDER=" + quoted(Narrow(m_outFolder)) + " QUILL_CLAIM_SOURCE=" + quoted(Narrow(ColourWebm("lime")))
              + " QUILL_CLAIM_RESULT=" + quoted(childResult) + " /proc/" + std::to_string(getpid())
              + "/exe --gtest_filter=OutputClaimChild.* > /dev/null 2>&1");
    });
    CMainWnd other;
    FakePageView otherView;
    ExportResult otherResult;
    std::thread secondJob([&] { otherResult = WebmCut(other, otherView, m_outFolder, ColourWebm("blue")); });
    const ExportResult result = WebmCut(m_main, m_view, m_outFolder, ColourWebm("red"));
    secondJob.join();
    secondEditor.join();

    std::map<std::wstring, std::string> successes;  // output, the colour its source has
    for (const auto& [r, colour] : { std::pair { result, "red" }, std::pair { otherResult, "blue" } })
        if (r.outcome == ExportOutcome::Succeeded)
            successes[r.output] = colour;
    std::ifstream child(childResult);
    std::string childOutput;
    ASSERT_TRUE(std::getline(child, childOutput)) << "the second process did not report";
    if (childOutput != "failed")
        successes[Wide(childOutput)] = "green";
    EXPECT_GE(successes.size(), 2u);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Narrow(m_outFolder)))
        files += entry.is_regular_file();
    EXPECT_EQ(files, successes.size());  // a failure leaves nothing behind
    for (const auto& [output, colour] : successes) {
        SCOPED_TRACE(Narrow(output));
        Rgb pixel;
        ASSERT_TRUE(PixelAt(output, 48, 32, pixel));
        EXPECT_EQ(ColourName(pixel), colour);
        EXPECT_NEAR(Probe(output).durationSeconds, 1.0, 0.15);
    }
}

// The second process of the test above; it does nothing when run on its own.
TEST(OutputClaimChild, CutsIntoTheSharedName)
{
    const char* folder = getenv("QUILL_CLAIM_FOLDER");
    if (!folder)
        GTEST_SKIP() << "the second process of CutExportTest.JobsSharingOneOutputNameNeverWriteOverEachOther";
    CMainWnd main;
    FakePageView view;
    const ExportResult result = WebmCut(main, view, Wide(folder), Wide(getenv("QUILL_CLAIM_SOURCE")));
    std::ofstream(getenv("QUILL_CLAIM_RESULT"))
        << (result.outcome == ExportOutcome::Succeeded ? Narrow(result.output) : std::string("failed")) << "\n";
}

TEST_F(CutExportTest, CancelMidwayLeavesNothing)
{
    m_main.m_strEncoder = RealTimeEncoder().c_str();
    m_main.m_cutPage.m_strCutFile = Fixture("long.mp4");
    m_main.m_cutPage.m_strCutWidth = L"160";
    m_main.m_cutPage.m_strCutHeight = L"120";
    m_view.SetCutRange(0.0, 40.0);
    const ExportJobInput input = m_main.TakeJobInput(m_main.m_exportInfo);
    CShowProgress progress(&m_main, input.stop);
    const HWND shown = StandInProgressWindow();
    ASSERT_NE(shown, nullptr);
    m_main.SetProgressWindow(shown);
    std::atomic<bool> finished { false };
    std::thread user([&] {
        while (!finished && m_main.m_fJobPercent.load() <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!finished)
            progress.Cancel();
    });
    const ExportOutcome outcome = m_main.FinishPageExport(m_main.ExportCut(input));
    finished = true;
    user.join();
    EXPECT_EQ(outcome, ExportOutcome::Cancelled);
    EXPECT_FALSE(Exists(Output()));
    EXPECT_EQ(ChildProcessCount(), 0);
    EXPECT_EQ(m_main.m_hProgressWnd.load(), nullptr);
    DestroyWindow(shown);
    EXPECT_TRUE(m_messages.Messages().empty());
    EXPECT_TRUE(m_main.HistorySnapshot().empty());
}

// Another file loaded into the cut page after the launch, before the job has read anything: the
// job cuts the file, with the facts and encoder, it was launched with.
TEST_F(CutExportTest, ReadsTheFileAndFactsTakenAtItsLaunch)
{
    const std::wstring launched = Fixture("in put.mp4");
    m_main.m_cutPage.m_strCutFile = launched;
    m_view.SetCutRange(1.0, 3.0);
    const ExportJobInput input = m_main.TakeJobInput(m_main.m_exportInfo);
    m_main.m_cutPage.m_strCutFile = Fixture("small.mp4");  // one second long: the range would lie past its end
    m_main.m_cutPage.m_strCutWidth = L"160";
    m_main.m_cutPage.m_strCutHeight = L"120";
    m_main.m_cutPage.m_strCutInfo = L"10";
    m_main.m_strEncoder = L"/bin/false";
    m_main.m_exportInfo.name = L"another";
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportCut(input)), ExportOutcome::Succeeded);
    const OutputInfo out = Probe(Output());
    EXPECT_EQ(out.width, 320);
    EXPECT_EQ(out.height, 240);
    EXPECT_NEAR(out.durationSeconds, 2.0, 0.1);
    ASSERT_EQ(m_main.HistorySnapshot().size(), 1u);
    EXPECT_EQ(m_main.HistorySnapshot()[0].sourcePath, launched);
}

// A GIF list job runs while two cuts are launched beside it, and the first cut is cancelled. Every
// encoder is held until the cancel has been dealt with, so all three jobs are surely running: the
// cancel stops that cut alone, and the other cut and the GIF then finish their files.
TEST_F(CutExportTest, ACancelStopsOnlyItsOwnExportWhileAListJobGoesOn)
{
    const std::string count = Folder() + "beside.count", gate = Folder() + "beside.open";
    std::filesystem::remove(count);
    std::filesystem::remove(gate);
    m_main.m_strEncoder = GatedEncoder(count, gate, 1).c_str();
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 6000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    FakeGifRow gifRow;
    FakePageView gifView;
    gifView.gifRows = { { L"Gif1", &gifRow } };
    m_main.m_pPageView = &gifView;
    GifListItem item;
    item.filePath = Fixture("small.mp4").c_str();
    item.outputName = L"beside";
    item.rowName = L"Gif1";
    item.duration = L"1000";
    m_main.AddGifToQueue(item);
    m_main.m_bGifRunning = 1;  // as the launcher does
    const ExportJobInput gifInput = m_main.TakeJobInput(m_main.m_exportInfo);
    std::thread gif([&] { m_main.ExportGif(gifInput); });
    waitFor([&] { return LineCount(count) == 1; });

    // Each cut is launched with its own page and file.
    const auto launchCut = [this](FakePageView& view, double end, const char* fixture, const wchar_t* name) {
        view.SetCutRange(0.0, end);
        m_main.m_pPageView = &view;
        m_main.m_cutPage.m_strCutFile = Fixture(fixture);
        m_main.m_exportInfo.name = name;
        return m_main.TakeJobInput(m_main.m_exportInfo);
    };
    FakePageView cancelledView, keptView;
    const ExportJobInput cancelled = launchCut(cancelledView, 40.0, "long.mp4", L"cancelled");
    const ExportJobInput kept = launchCut(keptView, 2.0, "in put.mp4", L"kept");
    ExportResult cancelledResult, keptResult;
    std::atomic<bool> keptEnded { false };
    std::thread first([&] { cancelledResult = m_main.ExportCut(cancelled); });
    std::thread second([&] {
        keptResult = m_main.ExportCut(kept);
        keptEnded = true;
    });
    waitFor([&] { return LineCount(count) == 3; });
    CShowProgress progress(&m_main, cancelled.stop);
    progress.Cancel();  // the cancel button of the first cut's progress window
    first.join();
    EXPECT_FALSE(keptEnded) << "the other cut was ended by the cancel";
    {
        std::lock_guard lock(gifRow.lock);
        EXPECT_EQ(gifRow.finished, 0) << "the GIF was ended by the cancel";
    }
    std::ofstream(gate) << "open";
    second.join();
    gif.join();

    EXPECT_EQ(cancelledResult.outcome, ExportOutcome::Cancelled);
    EXPECT_FALSE(Exists(m_outFolder + L"/cancelled.mp4"));
    ASSERT_EQ(keptResult.outcome, ExportOutcome::Succeeded) << "the other cut was stopped too";
    EXPECT_NEAR(Probe(m_outFolder + L"/kept.mp4").durationSeconds, 2.0, 0.1);
    EXPECT_EQ(gifRow.finished, 1);
    EXPECT_TRUE(gifRow.succeeded) << "the GIF beside the cancelled cut was stopped";
    EXPECT_NEAR(Probe(EncoderPath(gifRow.output)).durationSeconds, 1.0, 0.2);
    EXPECT_EQ(ChildProcessCount(), 0);
}

TEST_F(CutExportTest, UnreadableSourceFailsWithItsMessage)
{
    m_main.m_cutPage.m_strCutFile = Fixture("notmedia.mp4");  // both the re-encode and the stream copy fail
    m_view.SetCutRange(0.0, 2.0);
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Failed);
    EXPECT_EQ(m_messages.Messages(), std::vector<std::wstring>({ kCutFailed }));
    EXPECT_FALSE(Exists(Output()));
    EXPECT_TRUE(m_main.HistorySnapshot().empty());
    EXPECT_TRUE(m_view.overlaysShown);
}

TEST_F(CutExportTest, EndBeforeStartIsRefused)
{
    m_main.m_cutPage.m_strCutFile = Fixture("in put.mp4");
    m_view.SetCutRange(3.0, 1.0);
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Refused);
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_NE(m_messages.Messages()[0].find(L"结束时间"), std::wstring::npos);
    EXPECT_FALSE(Exists(Output()));
}

// A crop under the smallest, whatever let it through to the job, is refused: the 14 x 14 preview
// pixels the crop frame allows cover 8 x 8 of a 320x240 source, a file that plays as long as asked
// and would pass for a success. Nothing is written, and the crop pair comes back.
TEST_F(CutExportTest, CropUnderTheSmallestIsRefused)
{
    m_main.m_cutPage.m_strCutFile = Fixture("in put.mp4");
    m_view.SetCutRange(0.5, 2.5);
    m_view.fields[L"cut_width"] = L"14";
    m_view.fields[L"cut_height"] = L"14";
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportCut(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Refused);
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_NE(m_messages.Messages()[0].find(L"裁剪区域太小"), std::wstring::npos);
    EXPECT_FALSE(Exists(Output()));
    EXPECT_TRUE(m_main.HistorySnapshot().empty());
    EXPECT_TRUE(m_view.overlaysShown);
}

TEST(ShowProgress, ShowsTheJobPercentage)
{
    CMainWnd main;
    CShowProgress progress(&main, JobStop());
    main.m_fJobPercent = 37.256f;
    EXPECT_EQ(progress.BarValue(), 37);
    EXPECT_EQ(progress.PercentText(), L"37.26%");
}
