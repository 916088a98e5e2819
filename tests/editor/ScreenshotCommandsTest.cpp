// The screenshot page's commands on the real skin: single captures on a worker, the strip, the
// export button that follows the list, and a real export probed afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "PageCommandsFixture.h"
#include "editor/mainwnd/PlayerTimeFields.h"
#include "media/CommandText.h"
#include "media/PlayerUI.h"
#include "media/ShownFrameTime.h"
#include "support/GatedEncoder.h"
#include "support/NumberedFrames.h"

namespace hl = platform::headless;

namespace {

class ScreenshotCommands : public pagecmd::PageCommandsFixture {
protected:
    void SetUp() override
    {
        pagecmd::PageCommandsFixture::SetUp();
        incoming::Select(window->m_ptabScreen);
        incoming::ShowPageOf(*window, window->m_pListScreen);
        window->m_pPicVer->SetVisible(false);
        window->m_pPicVerPlayer->SetVisible(true);
        hl::PumpMessages();
    }
    // What loading the file leaves for the captures.
    void Source(const std::wstring& path, const wchar_t* width, const wchar_t* height)
    {
        window->m_shotPage.m_strScreenshotSource = path;
        window->m_shotPage.m_strScreenshotWidth = width;
        window->m_shotPage.m_strScreenshotHeight = height;
        window->m_shotPage.m_nShotDuration = std::chrono::milliseconds(3000);
    }
    bool Enabled(const wchar_t* name) { return Find(name)->IsEnabled(); }
    void ClearNotices()
    {
        std::lock_guard lock(m_lock);
        notices.clear();
    }
    SkinUI::CControlUI* Shot(int row) { return RowChild(Row(window->m_pListScreen, row), { 0, 1 }); }
    // The capture pictures in the window's work folder, each with when it was written: a window of
    // an earlier test in this process numbered its pictures from 1 too, into the same folder.
    std::set<std::string> Captures() const
    {
        std::set<std::string> found;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(WideToUtf8(window->m_strTempFolder), missing))
            if (entry.path().filename().string().rfind("temp", 0) == 0)
                found.insert(entry.path().string() + "@"
                             + std::to_string(entry.last_write_time(missing).time_since_epoch().count()));
        return found;
    }
    std::string PictureOf(int row)
    {
        const std::wstring image = Shot(row)->GetBkImage().GetData();  // "file='...' "
        const size_t open = image.find(L'\''), close = image.rfind(L'\'');
        return WideToUtf8(EncoderPath(image.substr(open + 1, close - open - 1)));
    }
    void SetFields(std::initializer_list<const wchar_t*> names, std::initializer_list<const wchar_t*> texts)
    {
        auto text = texts.begin();
        for (const wchar_t* name : names)
            Find(name)->SetText(*text++);
    }
};

}  // namespace

TEST_F(ScreenshotCommands, ASingleCaptureRunsBesideTheWindowAndNeverOverwritesAnEarlierPicture)
{
    const std::wstring clip = incoming::MakeMedia("full hd.mp4", "-f lavfi -i testsrc=size=1920x1080:rate=25 -t 1" + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    Source(clip, L"1920", L"1080");
    Click(L"CutOutPic");
    // The click has returned while the encoder runs: the page waits with its buttons off.
    EXPECT_EQ(Count(window->m_pListScreen), 0);
    EXPECT_FALSE(Enabled(L"CutOutPic"));
    EXPECT_FALSE(Enabled(L"ScreenChange"));
    EXPECT_FALSE(Enabled(L"ScreenExport"));
    ASSERT_TRUE(incoming::PumpUntil([&] { return Count(window->m_pListScreen) == 1; }))
        << (Notices().empty() ? std::string() : WideToUtf8(Notices().back()));
    SkinUI::CControlUI* row = Row(window->m_pListScreen, 0);
    EXPECT_EQ(std::wstring(row->GetUserData().GetData()), L"0.00");
    EXPECT_EQ(row->GetFixedHeight(), 130 + 32);
    EXPECT_EQ(Shot(0)->GetFixedHeight(), 130);
    const std::string first = PictureOf(0);
    const pagecmd::Probed picture = pagecmd::FfProbe(first);
    EXPECT_EQ(picture.width, 232);
    EXPECT_EQ(picture.height, 130);
    EXPECT_TRUE(Enabled(L"CutOutPic"));
    EXPECT_TRUE(Enabled(L"ScreenExport"));

    // A long picture's rows have no delete bar; after a clear the numbering goes on, and the
    // cleared row's picture is gone.
    incoming::Select(Find(L"LongPic"));
    Click(L"ClearScreen");
    EXPECT_FALSE(Enabled(L"ScreenExport"));
    Click(L"CutOutPic");
    ASSERT_TRUE(incoming::PumpUntil([&] { return Count(window->m_pListScreen) == 1 && Enabled(L"CutOutPic"); }));
    EXPECT_EQ(Row(window->m_pListScreen, 0)->GetFixedHeight(), 130);
    EXPECT_FALSE(RowChild(Row(window->m_pListScreen, 0), { 0, 0 })->IsVisible());
    const std::string second = PictureOf(0);
    EXPECT_NE(second, first);
    EXPECT_FALSE(std::filesystem::exists(first)) << "the cleared row's picture was left behind";
    EXPECT_TRUE(std::filesystem::exists(second));

    // Removing the last row turns the export off again, and takes its picture along.
    Click(RowChild(Row(window->m_pListScreen, 0), { 0, 0, 1 }));
    EXPECT_EQ(Count(window->m_pListScreen), 0);
    EXPECT_FALSE(Enabled(L"ScreenExport"));
    EXPECT_FALSE(std::filesystem::exists(second));
}

// A camera's picture stored 1440x1080 and shown 16:9 (here at a sixth of the size): the capture
// and its row have the shape the preview shows, and so do the rows after a change of captions.
TEST_F(ScreenshotCommands, ACaptureOfNonSquarePixelsHasTheShownShape)
{
    const std::wstring clip = incoming::MakeMedia(
        "anamorphic.mp4", "-f lavfi -i testsrc=size=240x180:rate=25 -vf setsar=4/3 -t 1" + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    w.m_shotPage.m_strScreenshotSource = clip;
    w.LoadScreenshotPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    ASSERT_EQ(w.m_shotPage.m_strScreenshotWidth, L"240");  // the page keeps the stored size
    Click(L"CutOutPic");
    ASSERT_TRUE(incoming::PumpUntil([&] { return Count(w.m_pListScreen) == 1 && Enabled(L"CutOutPic"); }))
        << (Notices().empty() ? std::string() : WideToUtf8(Notices().back()));
    const pagecmd::Probed picture = pagecmd::FfProbe(PictureOf(0));
    EXPECT_EQ(picture.width, 232);
    EXPECT_EQ(picture.height, 130);  // 180 / (320 / 232) = 130.5
    EXPECT_EQ(Shot(0)->GetFixedHeight(), 130);
    EXPECT_EQ(Row(w.m_pListScreen, 0)->GetFixedHeight(), 130 + 32);
    incoming::Select(Find(L"LongPic"));
    EXPECT_EQ(Row(w.m_pListScreen, 0)->GetFixedHeight(), 130);
    incoming::Select(Find(L"ShotPic"));
    EXPECT_EQ(Row(w.m_pListScreen, 0)->GetFixedHeight(), 130 + 32);
}

TEST_F(ScreenshotCommands, AFileWithoutAPictureIsRefusedWithANotice)
{
    const std::wstring tone = incoming::MakeMedia("tone.m4a", "-f lavfi -i sine -t 1 -c:a aac");
    ASSERT_FALSE(tone.empty());
    Source(tone, L"", L"");
    Click(L"CutOutPic");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Count(window->m_pListScreen), 0);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0], L"抱歉！此文件没有可截取的画面。");
    EXPECT_TRUE(Enabled(L"CutOutPic"));
    EXPECT_FALSE(Enabled(L"ScreenExport"));
}

TEST_F(ScreenshotCommands, AStripFillsTheListAndItsPicturesAreExported)
{
    const std::wstring clip = incoming::VideoWithSound("strip.mp4", 3);
    ASSERT_FALSE(clip.empty());
    Source(clip, L"320", L"240");
    EXPECT_FALSE(Find(L"MyHor")->IsVisible()) << "single shots need no range";
    incoming::Select(Find(L"Succseeion"));
    EXPECT_TRUE(Find(L"MyHor")->IsVisible()) << "a series shows its range";
    SetFields({ L"ScreenTimeInterval" }, { L"1s" });

    // An empty range adds nothing and leaves the export off.
    SetFields({ L"OVerPictHour", L"OVerPicMinute", L"OVerPicsecound", L"startPicHour", L"startPicMinute", L"startPicsecound" },
              { L"00", L"00", L"00", L"00", L"00", L"00" });
    Click(L"CutOutPic");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Count(window->m_pListScreen), 0);
    EXPECT_FALSE(Enabled(L"ScreenExport"));
    EXPECT_TRUE(Enabled(L"CutOutPic"));
    // With nothing listed the export says so and asks nothing.
    AnswerSettings(CVideoPup::kExport, FreshFolder("shots-none"));
    Find(L"ScreenExport")->SetEnabled(true);
    Click(L"ScreenExport");
    EXPECT_EQ(Notices().back(), L"截图列表是空的，请先截取画面到列表再导出。");
    {
        std::lock_guard lock(m_lock);
        EXPECT_TRUE(modes.empty());
    }

    SetFields({ L"OVerPicsecound", L"startPicsecound" }, { L"02", L"00" });
    Click(L"CutOutPic");
    EXPECT_FALSE(Enabled(L"CutOutPic")) << "a second strip could start beside the first";
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Count(window->m_pListScreen), 2);
    EXPECT_EQ(std::wstring(Row(window->m_pListScreen, 1)->GetUserData().GetData()), L"1.00");
    EXPECT_TRUE(Enabled(L"ScreenExport"));

    const std::string out = FreshFolder("shots");
    AnswerSettings(CVideoPup::kExport, out);
    Click(L"ScreenExport");
    ASSERT_TRUE(Settle());
    const std::vector<std::string> files = FilesIn(out);
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& name : files) {
        const pagecmd::Probed picture = pagecmd::FfProbe(out + "/" + name);
        EXPECT_EQ(picture.videoCodec, "mjpeg") << name;
        EXPECT_EQ(picture.width, 320) << name;
        EXPECT_EQ(picture.height, 240) << name;
    }
}

// The export of a strip is offered only once the strip has listed every frame asked for: clicked
// while the list still fills, it exports nothing and says why; once full, every picture is written.
TEST_F(ScreenshotCommands, AStripStillFillingTheListIsNotExported)
{
    const std::wstring clip = incoming::VideoWithSound("strip filling.mp4", 3);
    ASSERT_FALSE(clip.empty());
    Source(clip, L"320", L"240");
    incoming::Select(Find(L"Succseeion"));
    SetFields({ L"ScreenTimeInterval", L"startPicsecound", L"OVerPicsecound" }, { L"1s", L"00", L"03" });
    const std::string folder = FreshFolder("strip-filling");  // the encoder path goes in unquoted
    const std::string count = folder + "/runs", gate = folder + "/gate";
    const std::string encoder = testsupport::WriteGatedEncoder(folder + "/encoder.sh", count, gate, 2);
    window->m_strEncoder = SkinUI::CUIString(AnsiToWide(encoder).c_str());  // the second frame waits
    Click(L"CutOutPic");
    ASSERT_TRUE(incoming::PumpUntil([&] { return Count(window->m_pListScreen) == 1; }));
    EXPECT_FALSE(Enabled(L"ScreenExport")) << "the export was offered over a list still filling";
    const std::string early = FreshFolder("strip filling early");
    AnswerSettings(CVideoPup::kExport, early);
    Find(L"ScreenExport")->SetEnabled(true);  // as a click that came just before the list grew
    ClearNotices();
    Click(L"ScreenExport");
    EXPECT_EQ(Notices(), std::vector<std::wstring> { L"连续截图还在进行中，请等截图列表完成后再导出。" });

    std::ofstream(gate) << "open";
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Count(window->m_pListScreen), 3);
    EXPECT_TRUE(Enabled(L"ScreenExport"));
    const std::string out = FreshFolder("strip filled");
    AnswerSettings(CVideoPup::kExport, out);
    Click(L"ScreenExport");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FilesIn(out).size(), 3u) << "the success stood over fewer pictures than were listed";
    EXPECT_TRUE(FilesIn(early).empty());
}

// A strip's fields say what the strip does: a range without time is refused with its reason and
// takes nothing; an interval the range cannot hold shows the range's length, and one of no
// seconds shows the one second the pictures are then taken apart.
TEST_F(ScreenshotCommands, AStripTakesWhatItsFieldsShowOrSaysWhyNot)
{
    const std::wstring clip = incoming::VideoWithSound("strip range.mp4", 3);
    ASSERT_FALSE(clip.empty());
    Source(clip, L"320", L"240");
    incoming::Select(Find(L"Succseeion"));
    window->m_shotPage.m_nShotDuration = std::chrono::milliseconds(6000);
    const struct {
        const wchar_t* start;
        const wchar_t* end;  // typed after the start, as a user reaches an end before the start
        const wchar_t* interval;
        const wchar_t* notice;
        const wchar_t* intervalShown;
        std::vector<std::wstring> rows;
    } cases[] = {
        { L"05", L"02", L"1s", L"连续截图的结束时间（00:00:02）必须晚于开始时间（00:00:05），请重新设置。", L"1s", {} },
        { L"03", L"03", L"1s", L"连续截图的结束时间（00:00:03）必须晚于开始时间（00:00:03），请重新设置。", L"1s", {} },
        { L"00", L"06", L"13s", nullptr, L"6s", { L"0.00" } },
        { L"00", L"06", L"99s", nullptr, L"6s", { L"0.00" } },
        { L"00", L"03", L"0s", nullptr, L"1s", { L"0.00", L"1.00", L"2.00" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(std::wstring(c.start) + L"-" + c.end + L" every " + c.interval));
        Click(L"ClearScreen");
        SetFields({ L"OVerPicsecound" }, { L"06" });
        SetFields({ L"ScreenTimeInterval", L"startPicsecound", L"OVerPicsecound" }, { c.interval, c.start, c.end });
        ClearNotices();
        Click(L"CutOutPic");
        EXPECT_EQ(std::wstring(Find(L"ScreenTimeInterval")->GetText().GetData()), c.intervalShown);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Notices(), c.notice ? std::vector<std::wstring> { c.notice } : std::vector<std::wstring> {});
        std::vector<std::wstring> rows;
        for (int row = 0; row < Count(window->m_pListScreen); ++row)
            rows.emplace_back(Row(window->m_pListScreen, row)->GetUserData().GetData());
        EXPECT_EQ(rows, c.rows);
        EXPECT_TRUE(Enabled(L"CutOutPic"));
    }
}

// Another file loaded while a strip still works on the first: the strip stops, none of its rows
// land in the new file's list, none of its pictures stay behind, and a strip on the new file lists
// only that file's frames.
TEST_F(ScreenshotCommands, LoadingAnotherFileStopsTheStripAndKeepsItsRowsOut)
{
    const auto newPictures = [this, earlier = Captures()] {
        std::set<std::string> now = Captures();
        for (const std::string& old : earlier)
            now.erase(old);
        return now.size();
    };
    const std::wstring first = incoming::MakeMedia("thirty seconds.mp4",
                                                   "-f lavfi -i testsrc=size=160x120:rate=5 -t 30" + incoming::kH264);
    const std::wstring second = incoming::VideoWithSound("second file.mp4", 3);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    Source(first, L"160", L"120");
    incoming::Select(Find(L"Succseeion"));
    SetFields({ L"ScreenTimeInterval", L"startPicsecound", L"OVerPicsecound" }, { L"1s", L"00", L"30" });
    Click(L"CutOutPic");
    ASSERT_TRUE(incoming::PumpUntil([&] { return Count(window->m_pListScreen) > 0; }));

    AnswerChooser({ second });
    Click(L"ScreenChange");
    ASSERT_TRUE(Settle());  // the strip on the first file goes on until the second one is measured
    EXPECT_EQ(window->m_shotPage.m_strScreenshotSource, second);
    EXPECT_EQ(Count(window->m_pListScreen), 0) << "rows of the old file landed in the new list";
    EXPECT_TRUE(Enabled(L"CutOutPic"));
    EXPECT_EQ(newPictures(), 0u) << "pictures of the stopped strip were left behind";

    SetFields({ L"startPicsecound", L"OVerPicsecound" }, { L"00", L"03" });
    Click(L"CutOutPic");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Count(window->m_pListScreen), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(std::wstring(Row(window->m_pListScreen, row)->GetUserData().GetData()), FormatWide(L"%d.00", row));
    EXPECT_EQ(newPictures(), 6u) << "a picture and its copy for each row shown";
}

namespace {

// Frame n of the clip shows n in binary: eight bars across, bit 0 on the left, white for 1.
int NumberIn(int width, int height, const std::function<int(int x, int y)>& luminance)
{
    int number = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (luminance((bit * 20 + 10) * width / 160, height / 2) > 128)
            number |= 1 << bit;
    return number;
}

// A picture of `width` x `height` read back through the encoder as grey levels, row by row; empty
// when it cannot be read at that size.
std::vector<unsigned char> GreyPicture(const std::string& path, int width, int height)
{
    const std::string command = "ffmpeg -nostdin -loglevel error -i '" + path + "' -f rawvideo -pix_fmt gray - 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::vector<unsigned char> grey(static_cast<size_t>(width) * height);
    const size_t read = std::fread(grey.data(), 1, grey.size(), pipe);
    ::pclose(pipe);
    if (read != grey.size())
        return {};
    return grey;
}

// The number in a capture picture, read back through the encoder as grey levels; -1 when unreadable.
int NumberInPicture(const std::string& path, int width, int height)
{
    const std::vector<unsigned char> grey = GreyPicture(path, width, height);
    if (grey.empty())
        return -1;
    return NumberIn(width, height, [&](int x, int y) { return static_cast<int>(grey[static_cast<size_t>(y) * width + x]); });
}

// Frame n of the clip shows n in binary across its picture as the players show it: eight bars,
// bit 0 on the left, white for 1: ten frames a second for 25 s, so that even a machine slow to
// answer the pause finds the clip still playing. With a turn, the picture is stored on its side
// and its metadata asks for that turn, as a phone stores an upright recording.
std::wstring NumberedClip(int turn)
{
    const std::string numbers = "color=c=gray:size=160x120:rate=10,geq=lum=if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16)"
                                ":cb=128:cr=128";
    if (turn == 0)
        return incoming::MakeMedia("numbered.mp4", "-f lavfi -i \"" + numbers + "\" -t 25" + incoming::kH264);
    // Stored turned the other way, so that the turn the metadata asks for stands it upright.
    const std::string back = turn == 90 ? "transpose=clock" : "transpose=cclock";
    const std::wstring stored = incoming::MakeMedia("numbered sideways " + std::to_string(turn) + ".mp4",
                                                    "-f lavfi -i \"" + numbers + "," + back + "\" -t 25" + incoming::kH264);
    if (stored.empty())
        return {};
    return incoming::MakeMedia("numbered turned " + std::to_string(turn) + ".mp4",
                               "-i '" + WideToUtf8(stored) + "' -c copy -metadata:s:v:0 rotate=" + std::to_string(turn));
}

}  // namespace

// The capture takes the picture the paused preview shows, also of a picture stored on its side,
// and the time fields show its time; the fields follow the player and take no typing.
TEST_F(ScreenshotCommands, ACaptureTakesThePausedPictureAndTheFieldsShowItsTime)
{
    CMainWnd& w = *window;
    CAVPlayer& player = dynamic_cast<CPlayerUI*>(w.m_pPicplayer)->Player();
    for (int turn : { 0, 90, 270 }) {
        SCOPED_TRACE(turn);
        const std::wstring clip = NumberedClip(turn);
        ASSERT_FALSE(clip.empty());
        Click(L"ClearScreen");
        // As the page's own change of file does: the last clip stops first, so the pictures
        // counted below are the new clip's (its open runs on a worker and can be slow).
        player.StopPlayback();
        const uint64_t before = player.Frames()->FramesPublished();
        w.m_shotPage.m_strScreenshotSource = clip;
        w.LoadScreenshotPageFile(clip);
        ASSERT_TRUE(incoming::AwaitPageLoads(w));
        // Its first pictures come before the worker that opens it hands the player over; a pause
        // is clicked once the open is done (the player then knows the clip's length).
        ASSERT_TRUE(incoming::PumpUntil([&] {
            return player.Frames()->FramesPublished() > before + 10 && player.MediaLengthMs() > 0;
        }));
        Click(L"CutOnTime");
        ASSERT_TRUE(incoming::PumpUntil([&] { return !player.IsPlaybackActive(); }));
        // A last picture may still arrive just after the pause: the capture is one of the two.
        const int shownBefore = NumberShown(*player.Frames()->Latest());
        Click(L"CutOutPic");
        const int shownAfter = NumberShown(*player.Frames()->Latest());
        ASSERT_TRUE(incoming::PumpUntil([&] { return Count(w.m_pListScreen) == 1 && Enabled(L"CutOutPic"); }));
        const int shown = NumberInPicture(PictureOf(0), 232, Shot(0)->GetFixedHeight());
        EXPECT_TRUE(shown == shownBefore || shown == shownAfter)
            << "took " << shown << ", shown " << shownBefore << " then " << shownAfter;
        EXPECT_EQ(std::wstring(Row(w.m_pListScreen, 0)->GetUserData().GetData()), FormatWide(L"%.2f", shown * 0.1));
        // The fields follow the paused picture's time within a frame, which may cross a whole second.
        const std::vector<std::wstring> fields { TextOf(w.m_pSelStartHour), TextOf(w.m_pSelStartMinute),
                                                 TextOf(w.m_pSelStartsecound) };
        EXPECT_TRUE(fields == WholeSecondFields(shown * 100) || fields == WholeSecondFields((shown - 1) * 100)
                    || fields == WholeSecondFields((shown + 1) * 100))
            << WideToUtf8(fields[2]) << " s shown for the picture at " << shown * 100 << " ms";
    }

    // Typing into a time field changes nothing: the field keeps the picture's time.
    Click(L"CutOnTime");
    const std::wstring kept = TextOf(w.m_pSelStartsecound);
    w.m_pSelStartsecound->SetFocus();
    ::SendMessage(w.GetHWND(), WM_CHAR, L'7', 0);
    EXPECT_EQ(TextOf(w.m_pSelStartsecound), kept);
}

// A Matroska file written to a pipe (no index, no length in its header): loading it moves the
// preview to the end its time fields name, and the paused preview then shows one of the file's
// pictures, never the smear of a seek that failed half-way.
TEST_F(ScreenshotCommands, APausedPreviewOfAFileWithoutAnIndexShowsItsPicture)
{
    const std::wstring clip = incoming::MakeMedia(
        "piped.mkv", "-f lavfi -i mandelbrot=size=320x180:rate=25 -t 4 -c:v libx264 -preset veryfast -g 1000 "
                     "-pix_fmt yuv420p -f matroska pipe:1 >");  // written through the shell's pipe
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    CAVPlayer& player = dynamic_cast<CPlayerUI*>(w.m_pPicplayer)->Player();
    const uint64_t before = player.Frames()->FramesPublished();
    w.m_shotPage.m_strScreenshotSource = clip;
    w.LoadScreenshotPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    ASSERT_TRUE(incoming::PumpUntil([&] { return player.Frames()->FramesPublished() > before + 40; }));
    Click(L"CutOnTime");
    ASSERT_TRUE(incoming::PumpUntil([&] { return !player.IsPlaybackActive(); }));
    ASSERT_TRUE(Settle());
    const std::shared_ptr<const VideoFrame> shown = player.Frames()->Latest();
    EXPECT_TRUE(TimeOf(MatchShownFrame(WideToUtf8(clip), *shown, player.ShownTimeMs(), 4000)).has_value())
        << "the paused preview shows none of the file's pictures";
}

namespace {

// How much a picture's rows stand out from the rows on either side (the mean of |2 x row - the
// rows above and below| in grey levels): two fields of different moments woven together make it
// large where anything moves; a whole picture's is small. -1 when the picture cannot be read.
double RowRipple(const std::string& path, int width, int height)
{
    const std::vector<unsigned char> grey = GreyPicture(path, width, height);
    if (grey.empty() || height < 3)
        return -1;
    const auto at = [&](int x, int y) { return static_cast<int>(grey[static_cast<size_t>(y) * width + x]); };
    double sum = 0;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 0; x < width; ++x)
            sum += std::abs(2 * at(x, y) - at(x, y - 1) - at(x, y + 1));
    return sum / (static_cast<double>(width) * (height - 2));
}

}  // namespace

// A camcorder's interlaced picture (two fields of different moments in each stored frame, a bar
// crossing the picture between them) is captured into the list whole, as the preview shows it.
TEST_F(ScreenshotCommands, AnInterlacedPictureIsCapturedWhole)
{
    const std::wstring clip = incoming::MakeMedia(
        "interlaced.mp4", "-f lavfi -i \"color=c=black:size=160x120:rate=50:duration=1[bg];color=c=white:size=24x120:rate=50[bar];"
                          "[bg][bar]overlay=x='mod(t*400,160)':shortest=1,interlace=scan=tff\"" + incoming::kH264
                              + " -flags +ildct+ilme -x264-params tff=1");
    ASSERT_FALSE(clip.empty());
    Source(clip, L"160", L"120");
    Click(L"CutOutPic");
    ASSERT_TRUE(incoming::PumpUntil([&] { return Count(window->m_pListScreen) == 1 && Enabled(L"CutOutPic"); }))
        << (Notices().empty() ? std::string() : WideToUtf8(Notices().back()));
    const pagecmd::Probed picture = pagecmd::FfProbe(PictureOf(0));
    ASSERT_EQ(picture.width, 232);
    EXPECT_LT(RowRipple(PictureOf(0), picture.width, picture.height), 1.0) << "the capture is woven";
}
