#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "JumpingRecordings.h"
#include "MediaTestSupport.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/CommandText.h"
#include "media/ScreenshotStrip.h"
#include "platform/GdiPlus.h"

using namespace mediatest;

namespace {

class FakeScreenshotList : public ScreenshotListView {
public:
    struct Row {
        Row(std::wstring t, std::wstring p = L"", int h = 0, bool l = false)
            : time(std::move(t)), picture(std::move(p)), height(h), longPicture(l) {}
        std::wstring time, picture;
        int height;
        bool longPicture;
    };
    void AddThumbnailRow(const std::stop_token&, const std::wstring& time, const std::wstring& picture, int height,
                         bool longPicture) override
    {
        rows.emplace_back(time, picture, height, longPicture);
    }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::wstring RowTime(int row) const override { return rows[row].time; }
    void SetButtonEnabled(const std::stop_token&, const wchar_t* name, bool enabled) override { buttons[name] = enabled; }

    std::vector<Row> rows;
    std::map<std::wstring, bool> buttons;
};

class ScreenshotTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&s_token, &input, nullptr);
    }
    static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(s_token); }

    void SetUp() override
    {
        const std::wstring name = Wide(testing::UnitTest::GetInstance()->current_test_info()->name());
        m_appFolder = WideFolder() + L"程序 " + name + L"/";
        // "%d" in the folders: the picture writer must not take it for a frame number.
        m_outFolder = WideFolder() + L"shots 100%d [out] " + name;
        m_tempFolder = WideFolder() + L"ZaDaro 100%d " + name;
        for (const std::wstring& folder : { m_appFolder, m_outFolder, m_tempFolder })
            std::filesystem::create_directories(Narrow(folder));
        m_main.m_strEncoder = L"ffmpeg.exe";
        m_main.m_strAppFolder = m_appFolder;
        m_main.m_strDataFolder = m_appFolder;
        m_main.m_strTempFolder = m_tempFolder;
        m_main.m_pPageView = &m_view;
        m_main.m_pScreenshotList = &m_list;
        m_main.m_exportInfo.folder = m_outFolder.c_str();
    }

    void UseSource(const std::wstring& path, const wchar_t* width, const wchar_t* height)
    {
        m_main.m_shotPage.m_strScreenshotSource = path;
        m_main.m_shotPage.m_strScreenshotWidth = width;
        m_main.m_shotPage.m_strScreenshotHeight = height;
    }
    void UseVideo(const char* fixture, const wchar_t* width, const wchar_t* height) { UseSource(Fixture(fixture), width, height); }

    void SetRange(const wchar_t* start, const wchar_t* end, const wchar_t* interval)
    {
        m_view.fields[L"startPicsecound"] = start;
        m_view.fields[L"OVerPicsecound"] = end;
        m_view.fields[L"ScreenTimeInterval"] = interval;
    }

    // Exports the strip's pictures at their own size and expects the numbered picture's frames
    // `want` in them, in order.
    void ExpectExportedNumbers(const std::vector<int>& want)
    {
        const int first = g_nExportImageCounter + 1;
        m_view.options = {};
        m_view.fields[L"PicScaling"] = L"100%";
        ASSERT_EQ(m_main.FinishPageExport(m_main.ExportScreenshots(m_main.TakeJobInput(m_main.m_exportInfo))),
                  ExportOutcome::Succeeded);
        std::vector<int> exported;
        for (size_t i = 0; i < want.size(); ++i)
            exported.push_back(NumberInFirstPicture(m_outFolder + L"/" + Wide("image" + std::to_string(first + i) + ".png")));
        EXPECT_EQ(exported, want);
    }

    std::vector<std::string> OutputFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Narrow(m_outFolder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static ULONG_PTR s_token;
    std::wstring m_appFolder, m_outFolder, m_tempFolder;
    FakePageView m_view;
    FakeScreenshotList m_list;
    MessageRecorder m_messages;
    CMainWnd m_main;
};

ULONG_PTR ScreenshotTest::s_token = 0;

}  // namespace

TEST(ScreenshotThumbnail, HeightKeepsTheShownAspectAtWidth232)
{
    struct Case {
        const wchar_t *width, *height;
        double pixelAspect;
        int thumbnail;
    };
    const Case cases[] = {
        { L"1920", L"1080", 1, 130 },
        { L"160", L"120", 1, 174 },        // 174 exactly, not 173.99
        { L"1440", L"1080", 4.0 / 3, 130 },  // stored 4:3, shown 16:9
        { L"240", L"180", 4.0 / 3, 130 },
        { L"720", L"576", 64.0 / 45, 130 },
        { L"116", L"160", 64.0 / 45, 225 },  // 225 exactly: a hair under it in doubles is not 224
        { L"", L"1080", 1, 0 },
        { L"0", L"0", 1, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenshotThumbnailHeight(c.width, c.height, c.pixelAspect), c.thumbnail)
            << Narrow(c.width) << "x" << Narrow(c.height) << " at " << c.pixelAspect;
    }
}

TEST_F(ScreenshotTest, StripAddsOneRowPerInterval)
{
    UseVideo("long.mp4", L"160", L"120");
    SetRange(L"10", L"20", L"3s");
    m_main.BuildScreenshotStrip(m_main.TakeScreenshotStripInput());
    ASSERT_EQ(m_list.rows.size(), 4u);
    const wchar_t* times[] = { L"10.00", L"13.00", L"16.00", L"19.00" };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_list.rows[i].time, times[i]);
        EXPECT_EQ(m_list.rows[i].height, 174);
        const OutputInfo picture = Probe(EncoderPath(m_list.rows[i].picture));
        EXPECT_EQ(picture.width, 232);
        EXPECT_EQ(picture.height, 174);
        EXPECT_TRUE(Exists(EncoderPath(m_tempFolder + L"\\temp" + std::to_wstring(i + 1) + L"@.png")));
    }
    EXPECT_TRUE(m_list.buttons[L"CutOutPic"]);

    SetRange(L"0", L"2", L"0");  // an interval of 0 means one second; numbering goes on
    m_main.BuildScreenshotStrip(m_main.TakeScreenshotStripInput());
    ASSERT_EQ(m_list.rows.size(), 6u);
    EXPECT_EQ(m_list.rows[5].time, L"1.00");
    EXPECT_EQ(m_main.m_shotPage.m_nScreenshotCounter.load(), 6);

    SetRange(L"5", L"5", L"1");
    m_main.BuildScreenshotStrip(m_main.TakeScreenshotStripInput());
    EXPECT_EQ(m_list.rows.size(), 6u);
}

TEST_F(ScreenshotTest, ExportWritesScaledPicturesWithoutOverwriting)
{
    UseVideo("in put.mp4", L"320", L"240");
    const int first = g_nExportImageCounter + 1;
    m_list.rows = { { L"0.00" }, { L"1.00" }, { L"2.00" } };
    m_view.options = { L"PIcJpg" };
    m_view.fields[L"PicScaling"] = L"50%";
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportScreenshots(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    m_view.options = {};
    m_view.fields[L"PicScaling"] = L"33%";
    // A file already holds the next number: the export must pick another name.
    const std::string taken = "image" + std::to_string(first + 3) + ".png";
    std::ofstream(Narrow(m_outFolder) + "/" + taken) << "keep me";
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportScreenshots(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    const std::vector<std::string> files = OutputFiles();
    ASSERT_EQ(files.size(), 7u);
    int jpegs = 0;
    for (const std::string& file : files) {
        const std::wstring path = m_outFolder + L"/" + Wide(file);
        if (file == taken) {
            std::ifstream kept(Narrow(path));
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
            continue;
        }
        const OutputInfo info = Probe(path);
        const bool jpeg = file.ends_with(".jpg");
        jpegs += jpeg;
        EXPECT_EQ(info.width, jpeg ? 160 : 105) << file;  // 320 x 0.33 = 105.6
        EXPECT_EQ(info.height, jpeg ? 120 : 79) << file;
    }
    EXPECT_EQ(jpegs, 3);
    EXPECT_FLOAT_EQ(m_main.m_fJobPercent.load(), 100.0f);
    EXPECT_EQ(m_messages.Messages().size(), 2u);
}

TEST_F(ScreenshotTest, LongPictureStitchesFramesTopToBottom)
{
    UseVideo("rgb.mp4", L"160", L"120");
    m_list.rows = { { L"2.50" }, { L"0.50" }, { L"1.50" } };
    m_view.options = { L"LongPic" };
    m_view.fields[L"PicScaling"] = L"100%";
    const std::vector<std::string> workFiles = WorkFolderFiles();
    ASSERT_EQ(m_main.FinishPageExport(m_main.ExportScreenshots(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Succeeded);
    ASSERT_EQ(OutputFiles(), std::vector<std::string> { "视频截图.png" });
    // The frames it was stitched from are gone, as they are after a failure (a frame past the end).
    EXPECT_EQ(WorkFolderFiles(), workFiles);
    EXPECT_FALSE(std::filesystem::exists(Narrow(m_appFolder + L"Picture")));
    m_list.rows.push_back({ L"60.00" });
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportScreenshots(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Failed);
    EXPECT_EQ(WorkFolderFiles(), workFiles);
    EXPECT_EQ(OutputFiles(), std::vector<std::string> { "视频截图.png" });
    const std::wstring picture = m_outFolder + L"/视频截图.png";
    const OutputInfo info = Probe(picture);
    EXPECT_EQ(info.width, 160);
    EXPECT_EQ(info.height, 360);
    // The bands follow the list's order, each the colour of its frame's second.
    const char* bands[] = { "blue", "red", "green" };
    for (int k = 0; k < 3; ++k) {
        Rgb colour;
        ASSERT_TRUE(PixelAt(picture, 80, 60 + 120 * k, colour));
        EXPECT_EQ(ColourName(colour), bands[k]) << "band " << k;
    }
}

TEST_F(ScreenshotTest, CancelStopsAndRemovesThisExportsPictures)
{
    UseVideo("in put.mp4", L"320", L"240");
    m_list.rows = { { L"0.00" }, { L"1.00" }, { L"2.00" } };
    m_view.fields[L"PicScaling"] = L"100%";
    const std::string count = Folder() + "gated.count", gate = Folder() + "gated.open";
    std::filesystem::remove(count);
    std::filesystem::remove(gate);
    m_main.m_strEncoder = GatedEncoder(count, gate, 2).c_str();  // the second frame waits for the cancel
    const ExportJobInput input = m_main.TakeJobInput(m_main.m_exportInfo);
    std::atomic<bool> finished { false };
    std::thread user([&] {
        while (!finished && LineCount(count) < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        input.stop.Stop();  // the user cancels while the second frame is taken
        std::ofstream(gate) << "open";
    });
    const ExportOutcome outcome = m_main.FinishPageExport(m_main.ExportScreenshots(input));
    finished = true;
    user.join();
    EXPECT_EQ(outcome, ExportOutcome::Cancelled);
    EXPECT_EQ(LineCount(count), 2) << "the third frame was taken after the cancel";
    EXPECT_TRUE(OutputFiles().empty());
    EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(ScreenshotTest, AnEmptyListIsNothingToExportNotASuccess)
{
    UseVideo("small.mp4", L"160", L"120");
    EXPECT_EQ(m_main.FinishPageExport(m_main.ExportScreenshots(m_main.TakeJobInput(m_main.m_exportInfo))), ExportOutcome::Refused);
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Messages()[0], L"截图列表是空的，没有可导出的图片。");
    EXPECT_TRUE(OutputFiles().empty());
}

namespace {

// The numbered picture (its frame number in bars) as an encoder input at `rate` frames a second.
std::string NumberedInput(int rate)
{
    return "-f lavfi -i 'color=c=gray:size=160x120:rate=" + std::to_string(rate)
         + ",geq=lum=if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16):cb=128:cr=128' ";
}

}  // namespace

// The strip and the export take the pictures at the times asked, counted from the first picture,
// whatever the encoder's clock counts from: on a transport stream whose clock wraps (2^33 ticks) five
// seconds in, with its one key picture at the start; and, past the first seconds (where the encoder
// seeks its input), on a transport stream and a Matroska file whose container starts a second
// before the picture (a second picture stream starts first), with a key picture every second.
TEST_F(ScreenshotTest, AStripTakesThePicturesAskedAcrossAWrapAndAnEarlierContainerStart)
{
    // The numbered picture from 1 s, beside a small picture from 0 s.
    const std::string kBehind = "-itsoffset 1 -t 7 " + NumberedInput(25) + "-t 8 -f lavfi -i color=c=red:size=64x48:rate=25 "
                                "-map 0:v -map 1:v -g 25";
    const struct {
        const char* name;
        std::string input;
        int frameMs;
        const wchar_t *start, *end, *interval;
    } cases[] = {
        { "wrap.ts", NumberedInput(10) + "-f lavfi -i sine -t 15 -c:a aac -output_ts_offset 95437.3", 100, L"0", L"15", L"3" },
        { "behind.ts", kBehind, 40, L"6", L"8", L"1" },
        { "behind.mkv", kBehind, 40, L"6", L"8", L"1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Narrow(WideFolder()) + c.name;
        ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y " + c.input + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p '"
                          + path + "'"));
        const StreamEnds measured = MediaProbe::MeasureStreams(Wide(path));
        UseSource(Wide(path), L"160", L"120");
        m_list.rows.clear();
        SetRange(c.start, c.end, c.interval);
        m_main.BuildScreenshotStrip(m_main.TakeScreenshotStripInput());
        ASSERT_FALSE(m_list.rows.empty());
        std::vector<int> want, strip;
        for (const FakeScreenshotList::Row& row : m_list.rows) {
            const double seconds = std::wcstod(row.time.c_str(), nullptr);
            int number = 0;
            while (measured.pictureStart + number * c.frameMs / 1000.0 < seconds - 1e-6)
                ++number;
            want.push_back(number);
            strip.push_back(NumberInFirstPicture(row.picture));
        }
        EXPECT_EQ(strip, want);

        ASSERT_NO_FATAL_FAILURE(ExpectExportedNumbers(want));
    }
}

// Across a recording whose clock jumps, forward or back (or forward, then back: after each jump the
// next recording plays where the one before it ended), the strip and the export take the picture
// that plays at each time: after a jump, the next recording's, where its own timestamps lie.
TEST_F(ScreenshotTest, AStripAndItsExportTakeThePicturesThatPlayAcrossAClockJump)
{
    const struct {
        std::wstring path;
        const wchar_t* end;
    } recordings[] = { { JumpsForward(), L"8" }, { JumpsBack(), L"8" }, { JumpsForwardThenBack(), L"12" } };
    for (const auto& recording : recordings) {
        SCOPED_TRACE(Narrow(recording.path));
        const StreamEnds measured = MediaProbe::MeasureStreams(recording.path);
        const std::vector<double> times = FramePlayTimes(recording.path, measured);
        UseSource(recording.path, L"160", L"120");
        m_list.rows.clear();
        SetRange(L"1", recording.end, L"2");
        m_main.BuildScreenshotStrip(m_main.TakeScreenshotStripInput());
        std::vector<int> want, strip, numbered;
        for (const FakeScreenshotList::Row& row : m_list.rows) {
            const double seconds = std::wcstod(row.time.c_str(), nullptr);
            want.push_back(FrameAt(times, seconds) % 256);  // eight bits name a frame
            strip.push_back(NumberInFirstPicture(row.picture));
            // The picture runs on across every jump as ffmpeg plays it, frame n the first at or after
            // n/25 s, though each recording's sound ends after its last picture and the next one's
            // starts before its first (together a frame apart).
            numbered.push_back(static_cast<int>(std::lround(seconds / kRecordingFrame)) % 256);
        }
        ASSERT_EQ(want.size(), static_cast<size_t>(std::wcstol(recording.end, nullptr, 10) / 2));  // at 1, 3, 5 ...
        EXPECT_EQ(want, numbered);
        EXPECT_EQ(strip, want);

        ASSERT_NO_FATAL_FAILURE(ExpectExportedNumbers(want));
    }
}
