// Loading files into the single-file pages: the details composed from the two libraries, the
// thumbnail sizes and command, the crop overlay place, and the real pages filled from made clips.
#include "editor/mainwnd/PageMedia.h"

#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "IncomingFilesFixture.h"
#include "editor/dialogs/ConcealWnd.h"
#include "editor/mainwnd/ClipSubPage.h"
#include "media/MediaProbe.h"
#include "media/PlayerUI.h"
#include "ui/core/UiThreadCheck.h"

using incoming::MakeMedia;

namespace {

// Every probe result made here carries frame rate 25. So when a test expects any other rate, such
// as "24" after a failed open, ComposeMediaDetails chose that value itself.
ProbeFacts Probed(int durationMs, uint8_t subtitles = 0, int result = MediaProbe::kOpened)
{
    ProbeFacts facts;
    facts.result = result;
    facts.frameRate = 25;
    facts.hasSubtitles = subtitles;
    facts.durationMs = durationMs;
    return facts;
}

// The aspect is always "1.778" here. The details keep it when the sizes give no ratio, as the 270°
// case with 0x0 sizes shows.
MediaInfoDetails Info(std::wstring width, std::wstring height, std::wstring report = L"", std::wstring duration = L"")
{
    MediaInfoDetails info;
    info.width = std::move(width);
    info.height = std::move(height);
    info.report = std::move(report);
    info.duration = std::move(duration);
    info.aspect = L"1.778";
    return info;
}

// Width and height from a baseline JPEG's frame header; 0, 0 when there is none.
std::pair<int, int> JpegSize(const std::string& path)
{
    // The whole file is read as one byte string and scanned for the first frame-header marker.
    const std::string bytes = ReadFileText(path);
    // The bound i + 9 < size keeps every read up to i + 8 inside the bytes. After FF C0 or FF C2
    // come a two-byte length and a precision byte. So the height is the big-endian pair at +5..+6
    // and the width is at +7..+8. The pair is returned width first.
    for (size_t i = 0; i + 9 < bytes.size(); ++i) {
        const auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
        if (at(i) == 0xFF && (at(i + 1) == 0xC0 || at(i + 1) == 0xC2))
            return { at(i + 7) << 8 | at(i + 8), at(i + 5) << 8 | at(i + 6) };
    }
    // No marker was found anywhere in the bytes.
    return { 0, 0 };
}

}  // namespace

// Every row goes through ComposeMediaDetails. Duration 61234 ms is 61 s, shown as 00:01:01.
// MediaInfo's "93456.789" is cut to 93456 ms, so 93 s gives 00:01:33. With neither source the
// duration falls back to 3600000 ms, which is one hour. 1281x721 becomes 1280x720. A stored width
// that ends in "pixels" wins and stays odd at 1441. A 90° turn swaps the sides. 90000000 ms is 25
// h, and the hours do not wrap at 24.
TEST(PageMedia, DetailsFollowTheLibrariesRules)
{
    // The expected duration, clock, width and height are all held as wide strings, as MediaDetails
    // gives them.
    struct Case {
        const char* name;
        std::wstring path;
        ProbeFacts probe;
        MediaInfoDetails info;
        std::wstring durationMs, clock, width, height;
    };
    const Case cases[] = {
        { "probe duration", L"/v/a.mp4", Probed(61234), Info(L"320", L"240"), L"61234", L"00:01:01", L"320", L"240" },
        { "MediaInfo duration cut at the point", L"/v/a.mp4", Probed(0), Info(L"320", L"240", L"", L"93456.789"),
          L"93456", L"00:01:33", L"320", L"240" },
        { "no duration at all", L"/v/a.mp4", Probed(0, 0, MediaProbe::kOpenFailed), Info(L"", L""), L"3600000",
          L"01:00:00", L"", L"" },
        { "odd sizes made even", L"/v/a.mp4", Probed(1000), Info(L"1281", L"721"), L"1000", L"00:00:01", L"1280", L"720" },
        { "stored width kept odd", L"/v/a.mp4", Probed(1000),
          Info(L"1281", L"721", L"Width : 1 280 pixels\nOriginal width : 1 441 pixels\n"), L"1000", L"00:00:01",
          L"1441", L"720" },
        { "a stored width without its unit is ignored", L"/v/a.mp4", Probed(1000),
          Info(L"1280", L"720", L"Original width : 1 441"), L"1000", L"00:00:01", L"1280", L"720" },
        { "quarter turn swaps", L"/v/a.mp4", Probed(1000), Info(L"1920", L"1080", L"Rotation : 90°\n"), L"1000",
          L"00:00:01", L"1080", L"1920" },
        { "long duration keeps its hours", L"/v/a.mp4", Probed(90000000), Info(L"2", L"2"), L"90000000", L"25:00:00",
          L"2", L"2" },
    };
    // SCOPED_TRACE puts the case's name on any failing check inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaDetails d = ComposeMediaDetails(c.path, c.probe, c.info);
        EXPECT_EQ(d.durationMs, c.durationMs);
        EXPECT_EQ(d.clockText, c.clock);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
    }
    // The aspect follows the swapped sides: 1080 / 1920 = 0.5625, printed with six decimals.
    EXPECT_EQ(ComposeMediaDetails(L"/v/a.mp4", Probed(1000), Info(L"1920", L"1080", L"Rotation : 90°")).aspect,
              L"0.562500");
    // With 0x0 sizes no ratio can be made, so the MediaInfo aspect is kept whatever the rotation.
    EXPECT_EQ(ComposeMediaDetails(L"/v/a.mp4", Probed(1000), Info(L"0", L"0", L"Rotation : 270°")).aspect, L"1.778");
}

TEST(PageMedia, SubtitlesOnlyForMkvAndSoundFromTheProbe)
{
    // The extension match ignores case, and brackets in the name do not matter. An mp4 with the
    // probe's subtitle flag still reports 0, so only the extension lets subtitles through.
    EXPECT_EQ(ComposeMediaDetails(L"/v/[a].mkv", Probed(1, 1), {}).hasSubtitles, 1);
    EXPECT_EQ(ComposeMediaDetails(L"/v/a.MKV", Probed(1, 1), {}).hasSubtitles, 1);
    EXPECT_EQ(ComposeMediaDetails(L"/v/a.mp4", Probed(1, 1), {}).hasSubtitles, 0);
    // noAudio comes from the probe's kNoAudio result alone; an opened probe gives 0.
    EXPECT_EQ(ComposeMediaDetails(L"/v/a.mp4", Probed(1, 0, MediaProbe::kNoAudio), {}).noAudio, 1);
    EXPECT_EQ(ComposeMediaDetails(L"/v/a.mp4", Probed(1), {}).noAudio, 0);
    // A failed open gives "24", even though the probe facts passed in carry 25.
    EXPECT_EQ(ComposeMediaDetails(L"/v/a.mp4", Probed(1, 0, MediaProbe::kOpenFailed), {}).frameRate, L"24");
}

TEST(PageMedia, BitRateInKilobits)
{
    struct Case { std::wstring video, audio, want; };
    // 128000 bits per second shows as "128". When the video rate is empty the audio rate is used,
    // so 96000 gives "96".
    const Case cases[] = { { L"128000", L"", L"128" }, { L"", L"96000", L"96" }, { L"123456789", L"", L"48" } };
    for (const Case& c : cases) {
        MediaInfoDetails info;
        info.videoBitRate = c.video;
        info.audioBitRate = c.audio;
        // Both input strings are streamed so that a failure names its case.
        EXPECT_EQ(ComposeMediaDetails(L"/a.mp4", Probed(1), info).bitRate, c.want) << c.video << c.audio;
    }
}

TEST(PageMedia, ThumbnailsFitTheirCellAndRefuseUnknownSizes)
{
    struct Case { int w, h; bool listRow; int wantW, wantH; std::wstring dest; };
    // A list row fits into a 128x80 cell and the other cell is 78x78. For 1920x1080 in a row, the
    // height is 1080*128/1920 = 72, set 4 down, since (80-72)/2 = 4. For 1080x1920 the width is
    // 1080*80/1920 = 45, set at (128-45)/2 = 41. For 10000x2 the height comes to 0.0256, so it is
    // raised to 1 at y 39.
    const Case cases[] = {
        { 1920, 1080, true, 128, 72, L"dest='0,4,128,76' " },
        { 1080, 1920, true, 45, 80, L"dest='41,0,86,80' " },
        { 1920, 1080, false, 78, 43, L"" },
        { 1080, 1920, false, 43, 78, L"" },
        { 500, 500, false, 78, 78, L"" },
        { 10000, 2, true, 128, 1, L"dest='0,39,128,40' " },  // never a side of 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " row " << c.listRow);
        ThumbnailSize fitted;
        // ASSERT ends the whole test on a refused size, since later checks would read an unfilled
        // result.
        ASSERT_TRUE(FitThumbnail(c.w, c.h, c.listRow, fitted));
        EXPECT_EQ(fitted.width, c.wantW);
        EXPECT_EQ(fitted.height, c.wantH);
        // Only the list-row cases give the image text: the file plus the fitted picture's
        // rectangle inside the cell.
        if (!c.dest.empty()) {
            EXPECT_EQ(ThumbnailImage(L"/t/p.jpg", c.w, c.h, fitted), L"file='/t/p.jpg' " + c.dest);
        }
    }
    // A refused size must leave the out-parameter as it was; the width 7 checked after the loop
    // proves it.
    ThumbnailSize untouched { 7, 7 };
    // Both sides zero, one side zero, or a negative side: each is refused for both cell kinds.
    for (auto [w, h] : { std::pair { 0, 0 }, { 1920, 0 }, { 0, 1080 }, { -4, 3 } }) {
        EXPECT_FALSE(FitThumbnail(w, h, true, untouched));
        EXPECT_FALSE(FitThumbnail(w, h, false, untouched));
    }
    EXPECT_EQ(untouched.width, 7);
}

TEST(PageMedia, CutOverlayFitsThePreviewBox)
{
    struct Case { double aspect; int x, y, w, h; };
    // The box is 977x360 at 1000,500. At 2.35, fitting by height gives 360*2.35 = 846, and x =
    // 1000 + (977-846)/2 = 1065. At 3.0 the box's 2.71 ratio is too narrow, so the fit goes by
    // width: 977/3 = 325, y = 500 + 17. At 16/9, 640 is set 168 across. An aspect of 0 gives width
    // 0, centred at 488.
    const Case cases[] = {
        { 2.35, 1000 + 65, 500, 846, 360 },     // by height, centred across
        { 3.0, 1000, 500 + 17, 977, 325 },      // by width, centred down
        { 16.0 / 9, 1000 + 168, 500, 640, 360 },
        { 0.0, 1000 + 488, 500, 0, 360 },       // an unknown aspect: nothing wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        const OverlayPlace place = PlaceCutOverlay(c.aspect, 977, 360, 1000, 500);
        EXPECT_EQ(place.x, c.x);
        EXPECT_EQ(place.y, c.y);
        EXPECT_EQ(place.width, c.w);
        EXPECT_EQ(place.height, c.h);
    }
}

TEST(PageMedia, RowTexts)
{
    // Megabytes are bytes / 1048576, shown with two decimals and cut, not rounded. So 1048575
    // bytes shows 0.99, and 5 GiB stays in megabytes as 5120.00.
    EXPECT_EQ(SizeText(1572864), L"大小: 1.50 MB");
    EXPECT_EQ(SizeText(1048575), L"大小: 0.99 MB");
    EXPECT_EQ(SizeText(5ull << 30), L"大小: 5120.00 MB");
    EXPECT_EQ(SizeText(0), L"大小: 0.00 MB");
    // Empty sizes leave only the label, with no "x".
    EXPECT_EQ(ResolutionText(L"", L""), L"分辨率:");
    EXPECT_EQ(ResolutionText(L"1920", L"1080"), L"分辨率:1920x1080");
    // Refusal goes by extension, whatever its case.
    EXPECT_TRUE(IsRefusedVideoFormat(L"/a/b.QSV"));
    EXPECT_FALSE(IsRefusedVideoFormat(L"/a/b.mp4"));
    // Only a full hours:minutes:seconds text is split; a two-part text gives an empty list.
    EXPECT_EQ(ClockParts(L"01:02:03"), (std::vector<std::wstring> { L"01", L"02", L"03" }));
    EXPECT_TRUE(ClockParts(L"01:02").empty());
}

// The fixture gives `window`, Settle, and `notices`, which these tests use.
class PageFiles : public incoming::MainWindowFixture {};

TEST_F(PageFiles, EachPageFillsItsFieldsFromAMadeClip)
{
    // The odd 321x241 size checks that the load makes the sides even. The 3 s length with sound
    // fills the time fields.
    const std::wstring clip = MakeMedia("page clip.mp4", "-f lavfi -i testsrc=size=321x241:rate=25 -f lavfi -i sine -t 3"
                                                             " -c:v libx264 -preset ultrafast -pix_fmt yuv444p -c:a aac");
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    w.m_cutPage.m_strCutFile = clip;
    // The cut page's preview view is shown before its file loads, as the other page loads here do.
    incoming::ShowPageOf(w, w.m_pVideoCutShow);
    w.LoadCutPageFile(clip);
    // The measure runs on a worker; AwaitPageLoads waits for it to land, and ASSERT stops the test
    // if it never does.
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    EXPECT_TRUE(w.m_pVideoCutShow->IsVisible());
    EXPECT_FALSE(w.m_pVideoCutAddFile->IsVisible());
    EXPECT_EQ(w.m_cutPage.m_strCutWidth, L"320");  // made even
    EXPECT_EQ(w.m_cutPage.m_strCutHeight, L"240");
    // m_strCutInfo holds the frame rate. m_bCutInfo2 is the no-sound flag, which the silent clip
    // below sets to 1.
    EXPECT_EQ(w.m_cutPage.m_strCutInfo, L"25");
    EXPECT_EQ(w.m_cutPage.m_bCutInfo2, 0);
    EXPECT_EQ(w.m_cutPage.m_bCutLoaded, 1);
    // ±100 ms allows for the encoder's length differing slightly from the 3 s asked for.
    EXPECT_NEAR(w.m_cutPage.m_nCutDurationMs.count(), 3000, 100);
    EXPECT_EQ(w.m_cutPage.DurationClock(), L"00:00:03");
    // The start milliseconds field shows "000" and the end seconds field shows "03", from the 3 s
    // length.
    EXPECT_EQ(std::wstring(w.m_pstartmillsecond->GetText().GetData()), L"000");
    EXPECT_EQ(std::wstring(w.m_pOVersecound->GetText().GetData()), L"03");
    // The file name is split into its name and its extension.
    EXPECT_EQ(w.m_cutPage.names.name, L"page clip");
    EXPECT_EQ(w.m_cutPage.names.format, L"mp4");
    // The crop canvas takes the full preview height, and its width comes from the picture's
    // aspect.
    EXPECT_EQ(CropCanvasHeight, w.m_nPreviewHeight);
    EXPECT_GT(CropCanvasWidth, 0);

    w.m_splitPage.m_strSplitFile = clip;
    incoming::ShowPageOf(w, w.m_pSegmentationHor);
    w.LoadSplitPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    EXPECT_TRUE(w.m_pSegmentationHor->IsVisible());
    EXPECT_EQ(std::wstring(w.m_pstartSegmensecond->GetText().GetData()), L"01");
    EXPECT_EQ(std::wstring(w.m_pstartSegmenMillsecond->GetText().GetData()), L"50");
    EXPECT_EQ(w.m_splitPage.m_strSplitInfo, L"25");

    // The adjust and screenshot pages need no shown view for these fields to fill.
    w.LoadAdjustPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    EXPECT_EQ(w.m_adjustPage.m_strAdjustWidth, L"320");
    EXPECT_NEAR(w.m_adjustPage.m_nAdjustDuration.count(), 3000, 100);

    w.LoadScreenshotPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    EXPECT_EQ(w.m_shotPage.m_strScreenshotHeight, L"240");
    EXPECT_EQ(std::wstring(w.m_pOVerPicsecound->GetText().GetData()), L"03");
    // Settle lets posted work, including the thumbnail run, finish before the files are checked.
    ASSERT_TRUE(Settle());
    // The split rows' thumbnail is a private work picture, never in the shared folder.
    EXPECT_EQ(w.m_splitPage.thumbnail.rfind(platform::PrivateWorkFolder(), 0), 0u) << WideToUtf8(w.m_splitPage.thumbnail);
    EXPECT_TRUE(std::filesystem::exists(WideToUtf8(w.m_splitPage.thumbnail)));
    // No thumbnail may appear in the shared scratch folder under this name.
    EXPECT_FALSE(std::filesystem::exists(EditorScratchFolder() + "/VkFile.jpg"));
}

// A thumbnail costs an encoder run: only the split page, whose output rows show one, makes it, once
// per load. The encoder here is a script in the program folder that logs each run, then encodes.
TEST_F(PageFiles, OnlyThePageThatShowsAThumbnailMakesOne)
{
    const std::wstring clip = MakeMedia("thumb clip.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -t 1" + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    // The encoder is looked up in the program folder's "Encoder" directory, so the script put
    // there stands in front of the real one.
    const std::string folder = WideToUtf8(w.m_strAppFolder) + "Encoder";
    const std::string log = EditorScratchFolder() + "/encoder runs.txt";
    std::filesystem::create_directories(folder);
    // The script appends its arguments as one line, then replaces itself with the real encoder.
    // Each run is logged before it does any work.
    WriteFileText(folder + "/ffmpeg", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + log + "\"\nexec ffmpeg \"$@\"\n");
    // owner_all gives the owner read, write and execute, which the script needs in order to run.
    std::filesystem::permissions(folder + "/ffmpeg", std::filesystem::perms::owner_all);
    // The log is read again on each call. Only lines with "-vframes 1", the single-frame output of
    // a thumbnail, are counted, and any other encoder runs are ignored. A missing log means no
    // runs.
    const auto thumbnailRuns = [&] {
        std::istringstream lines(std::filesystem::exists(log) ? ReadFileText(log) : std::string());
        std::vector<std::string> runs;
        for (std::string line; std::getline(lines, line);)
            if (line.find("-vframes 1") != std::string::npos)
                runs.push_back(line);
        return runs;
    };

    w.m_cutPage.m_strCutFile = clip;
    incoming::ShowPageOf(w, w.m_pVideoCutShow);
    w.LoadCutPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    w.LoadAdjustPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    w.LoadScreenshotPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    // Settle first, so that any late thumbnail run would already be in the log.
    ASSERT_TRUE(Settle());
    // The message after << is only evaluated when the check fails, so front() is reached only on a
    // non-empty list.
    EXPECT_TRUE(thumbnailRuns().empty()) << thumbnailRuns().front();

    w.m_splitPage.m_strSplitFile = clip;
    incoming::ShowPageOf(w, w.m_pSegmentationHor);
    w.LoadSplitPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    ASSERT_TRUE(Settle());
    const std::vector<std::string> runs = thumbnailRuns();
    // Exactly one run is made for one split-page load.
    ASSERT_EQ(runs.size(), 1u);
    // That run's arguments name the path the split page keeps as its thumbnail.
    EXPECT_NE(runs[0].find(WideToUtf8(w.m_splitPage.thumbnail)), std::string::npos) << runs[0];
    EXPECT_TRUE(std::filesystem::exists(WideToUtf8(w.m_splitPage.thumbnail)));
}

TEST_F(PageFiles, OddFilesLoadWithoutSurprises)
{
    const std::wstring silent = MakeMedia("silent.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -t 1" + incoming::kH264);
    const std::wstring tone = MakeMedia("tone.m4a", "-f lavfi -i sine -t 1 -c:a aac");
    const std::wstring broken = AnsiToWide(EditorScratchFolder() + "/media/broken.mp4");
    // Plain text under an mp4 name, to be read as a broken video.
    WriteFileText(WideToUtf8(broken), "not a video at all");
    const std::string subtitles = EditorScratchFolder() + "/media/subs.srt";
    WriteFileText(subtitles, "1\n00:00:00,000 --> 00:00:01,000\nhi\n");
    // The name mixes brackets, CJK text and a single quote, and the file holds an srt subtitle
    // stream.
    const std::wstring mkv = MakeMedia("[字幕] 片'段.mkv", "-f lavfi -i testsrc=size=160x120:rate=25 -i " + subtitles
                                                          + " -map 0 -map 1 -t 1" + incoming::kH264 + " -c:s srt");
    ASSERT_FALSE(mkv.empty());
    CMainWnd& w = *window;
    incoming::Select(w.m_ptabVideoCut);

    w.LoadCutPageFile(silent);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    // A video with no sound sets the no-sound flag.
    EXPECT_EQ(w.m_cutPage.m_bCutInfo2, 1);
    w.LoadCutPageFile(tone);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    // An audio-only file leaves the width empty and the crop canvas at 0 wide.
    EXPECT_EQ(w.m_cutPage.m_strCutWidth, L"");
    EXPECT_EQ(CropCanvasWidth, 0);
    w.LoadCutPageFile(broken);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    // An unreadable file falls back to the one-hour duration, which shows in the hours field as
    // "01".
    EXPECT_EQ(w.m_cutPage.m_nCutDurationMs.count(), 3600000);
    EXPECT_EQ(std::wstring(w.m_pOVertHour->GetText().GetData()), L"01");
    w.m_cutPage.m_strCutFile = mkv;
    w.LoadCutPageFile(mkv);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    // m_bCutInfo1 is set for an mkv that holds subtitles.
    EXPECT_EQ(w.m_cutPage.m_bCutInfo1, 1);
    // The file stays under its own name even with its odd characters, and the page keeps that
    // exact path.
    EXPECT_TRUE(std::filesystem::exists(WideToUtf8(mkv)));  // never renamed to be loaded
    EXPECT_EQ(w.m_cutPage.m_strCutFile, mkv);
    EXPECT_EQ(w.m_cutPage.names.name, L"[字幕] 片'段");
    EXPECT_TRUE(Settle());
    // None of these odd files raised a notice to the user.
    EXPECT_TRUE(notices.empty());
}

// A download cut off half-way keeps the 8 s its header promised; every page and every list row
// shows the length its packets hold, so a range is chosen (and a job judged) against what exists.
TEST_F(PageFiles, ADownloadCutShortShowsWhatItHoldsOnEveryPage)
{
    // +faststart puts the index at the front, so the truncated copy still has a header that
    // promises 8 s.
    const std::wstring whole = MakeMedia("whole download.mp4", "-f lavfi -i testsrc=size=160x120:rate=25:duration=8 -f lavfi "
                                                               "-i sine=duration=8" + incoming::kH264 + " -c:a aac -movflags +faststart");
    ASSERT_FALSE(whole.empty());
    const std::string path = EditorScratchFolder() + "/media/cut short.mp4";
    // The truncated copy is made once and reused on later runs. It keeps 6/10 of the whole file's
    // bytes.
    if (!std::filesystem::exists(path)) {  // 60 % of its bytes arrived
        std::filesystem::copy_file(WideToUtf8(whole), path);
        std::filesystem::resize_file(path, std::filesystem::file_size(path) * 6 / 10);
    }
    const std::wstring download = AnsiToWide(path);
    // held is what the probe measures from the packets that are present. Bounding it between 3 and
    // 6 s also keeps it a single-digit second for the clock built below.
    const int held = static_cast<int>(MediaProbe::DurationSeconds(download) * 1000);
    ASSERT_GT(held, 3000);
    ASSERT_LT(held, 6000);
    const std::wstring clock = L"00:00:0" + std::to_wstring(held / 1000);
    CMainWnd& w = *window;
    w.m_cutPage.m_strCutFile = download;
    incoming::ShowPageOf(w, w.m_pVideoCutShow);
    w.LoadCutPageFile(download);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    // Each page must show held exactly, not the header's 8 s.
    EXPECT_EQ(w.m_cutPage.m_nCutDurationMs.count(), held);
    EXPECT_EQ(w.m_cutPage.DurationClock(), clock);
    EXPECT_EQ(std::wstring(w.m_pOVersecound->GetText().GetData()), L"0" + std::to_wstring(held / 1000));
    w.m_splitPage.m_strSplitFile = download;
    incoming::ShowPageOf(w, w.m_pSegmentationHor);
    w.LoadSplitPageFile(download);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    EXPECT_EQ(w.m_splitPage.m_nSplitDuration.count(), held);
    w.LoadAdjustPageFile(download);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    EXPECT_EQ(w.m_adjustPage.m_nAdjustDuration.count(), held);
    w.LoadScreenshotPageFile(download);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    EXPECT_NEAR(w.m_shotPage.m_nShotDuration.count(), held, 100);  // to its picture's end
    // The same file is added to each of the three list pages.
    for (CMainWnd::RowPage page : { CMainWnd::RowPage::Merge, CMainWnd::RowPage::Gif, CMainWnd::RowPage::Clip }) {
        w.ShowRowList(page);
        w.AddListFiles(page, { download });
    }
    ASSERT_TRUE(Settle());
    ASSERT_EQ(w.m_gifRows.Size(), 1u);
    EXPECT_EQ((*w.m_gifRows.begin())->DurationMs(), std::to_wstring(held));
    // The merge row's duration label is at row 0, then item 2, then item 1, then item 1's text, in
    // the skin's container tree.
    const auto rows = static_cast<SkinUI::IContainerUI*>(w.m_pVideoMergeL->GetInterface(L"IContainer"));
    ASSERT_EQ(rows->GetCount(), 1);
    const auto merge = static_cast<SkinUI::IContainerUI*>(rows->GetItemAt(0)->GetInterface(L"IContainer"));
    const auto info = static_cast<SkinUI::IContainerUI*>(merge->GetItemAt(2)->GetInterface(L"IContainer"));
    const auto times = static_cast<SkinUI::IContainerUI*>(info->GetItemAt(1)->GetInterface(L"IContainer"));
    EXPECT_EQ(std::wstring(times->GetItemAt(1)->GetText().GetData()), L"时长:" + clock);
    const auto clips = static_cast<SkinUI::IContainerUI*>(w.m_pVideoAddfileL->GetInterface(L"IContainer"));
    ASSERT_EQ(clips->GetCount(), 1);
    // ClipFacts reads the duration kept by the clip list's row.
    EXPECT_EQ(incoming::ClipFacts(w, clips->GetItemAt(0)).durationMs, std::to_wstring(held));
}

TEST_F(PageFiles, ThumbnailCommandKeepsAUsersNameOneArgument)
{
    // Unquoted, this name would read the clip "a.mp4" and add a second output "b.jpg" in the working
    // folder, which the test points at its scratch folder.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder is moved to scratch, so a misread second output would land where the
    // check at the next step looks.
    std::filesystem::current_path(EditorScratchFolder());
    // A real "a.mp4" makes the misread input name open a real clip.
    const std::wstring real = incoming::VideoWithSound("a.mp4");
    // The clip's own name holds quotes and "-y", the pieces an unquoted command would split into
    // extra arguments.
    const std::wstring clip = MakeMedia("a.mp4\" -y \"b.jpg", "-f lavfi -i testsrc=size=320x240 -t 1 -f mp4" + incoming::kH264);
    ASSERT_FALSE(real.empty());
    ASSERT_FALSE(clip.empty());
    std::wstring picture;
    ThumbnailSize fitted;
    // true selects the 128x80 list-row cell. 320x240 fits by height at 80, and 320*80/240 = 106.67
    // is cut to 106.
    ASSERT_TRUE(window->MakeFirstFrameThumbnail(320, 240, clip, picture, true, &fitted));
    EXPECT_FALSE(std::filesystem::exists(EditorScratchFolder() + "/b.jpg"));
    // The working folder is set back before the rest of the checks.
    std::filesystem::current_path(before);
    EXPECT_EQ(fitted.width, 106);
    EXPECT_EQ(fitted.height, 80);
    // The JPEG's own frame header confirms the encoder wrote the fitted size.
    EXPECT_EQ(JpegSize(WideToUtf8(picture)), std::make_pair(106, 80));

    std::wstring second;
    ASSERT_TRUE(window->MakeFirstFrameThumbnail(320, 240, clip, second, true));
    EXPECT_NE(second, picture);  // numbered files are never reused
    // Zero sizes are refused before any encoder run.
    EXPECT_FALSE(window->MakeFirstFrameThumbnail(0, 0, clip, second, true));
}

namespace {

RECT WindowRect(HWND window)
{
    // The rect starts at zero, so a failed GetWindowRect gives an empty rect. It is in screen
    // coordinates.
    RECT rc {};
    ::GetWindowRect(window, &rc);
    return rc;
}

bool SameRect(const RECT& a, const RECT& b)
{
    // RECT has no ==, so all four edges are compared.
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST_F(PageFiles, CutLoadLaysTheCropPairThatFollowsTheWindow)
{
    const std::wstring clip = incoming::VideoWithSound("crop.mp4", 1);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    // Waiting here keeps the start-up's warm-up from overlapping this load.
    ASSERT_TRUE(Settle());  // the start-up's warm-up of the cut preview is over
    incoming::ShowPageOf(w, w.m_pVideoCutShow);
    incoming::Select(w.m_ptabVideoCut);
    w.m_cutPage.m_strCutFile = clip;
    w.LoadCutPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    // Pumping lets the messages that create and place the overlay pair run.
    platform::headless::PumpMessages();
    ASSERT_TRUE(::IsWindow(w.m_cutPage.overlays.m_hCover));
    ASSERT_TRUE(::IsWindow(w.m_cutPage.overlays.m_hConceal));

    // A 4:3 picture fills the preview's height and is centred in its width (the place's own
    // arithmetic is the table above).
    POINT origin { w.ScaleByDpi(24), w.ScaleByDpi(130) };
    ::ClientToScreen(w.GetHWND(), &origin);
    // The place is worked out again from the page's aspect text, parsed by wcstod. The preview's
    // origin is the DPI-scaled client point 24,130, taken to screen coordinates.
    const OverlayPlace place = PlaceCutOverlay(std::wcstod(w.m_cutPage.m_strCutAspect.c_str(), nullptr), w.m_nPreviewWidth,
                                               w.m_nPreviewHeight, origin.x, origin.y);
    const int width = place.width;
    // ±1 allows for the rounding of the 4/3 width.
    EXPECT_NEAR(width, w.m_nPreviewHeight * 4 / 3, 1);
    const RECT picture { place.x, place.y, place.x + width, place.y + place.height };
    EXPECT_TRUE(SameRect(WindowRect(w.m_cutPage.overlays.m_hCover), picture));
    EXPECT_TRUE(SameRect(WindowRect(w.m_cutPage.overlays.m_hConceal), picture));
    // The crop's drag bounds are the same picture rectangle as both windows.
    EXPECT_TRUE(SameRect(CropDragBounds, picture));
    EXPECT_EQ(CropCanvasWidth, width);
    // The width and height edits start on the whole picture.
    EXPECT_EQ(TextOf(w.m_pcut_width), std::to_wstring(width));  // the frame starts on the whole picture
    EXPECT_EQ(TextOf(w.m_pcut_height), std::to_wstring(w.m_nPreviewHeight));

    // Another page hides the pair, the cut page shows it again.
    incoming::Select(w.m_ptabFenge);
    EXPECT_FALSE(::IsWindowVisible(w.m_cutPage.overlays.m_hCover));
    EXPECT_FALSE(::IsWindowVisible(w.m_cutPage.overlays.m_hConceal));
    incoming::Select(w.m_ptabVideoCut);
    EXPECT_TRUE(::IsWindowVisible(w.m_cutPage.overlays.m_hCover));
    EXPECT_TRUE(::IsWindowVisible(w.m_cutPage.overlays.m_hConceal));

    // A move of the window manager's own (its Alt+drag or keys) comes with no caption press: the
    // pair goes along all the same, there and back.
    const RECT main = WindowRect(w.GetHWND());
    // The second shift of 0,0 brings the window back, so the pair is checked both going and
    // returning.
    for (const POINT shift : { POINT { 12, 7 }, POINT { 0, 0 } }) {
        ::SetWindowPos(w.GetHWND(), nullptr, main.left + shift.x, main.top + shift.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // The expected place is the picture rectangle moved by the same shift as the window.
        RECT carried = picture;
        ::OffsetRect(&carried, shift.x, shift.y);
        EXPECT_TRUE(SameRect(WindowRect(w.m_cutPage.overlays.m_hCover), carried)) << shift.x;
        EXPECT_TRUE(SameRect(WindowRect(w.m_cutPage.overlays.m_hConceal), carried)) << shift.x;
        EXPECT_TRUE(SameRect(CropDragBounds, carried)) << shift.x;
    }

    // A caption drag carries the pair along, the edits stay as the user left them.
    ::SendMessage(w.GetHWND(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(main.left + 5, main.top + 5));
    ::SetWindowPos(w.GetHWND(), nullptr, main.left + 30, main.top + 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT moved = picture;
    ::OffsetRect(&moved, 30, 20);
    EXPECT_TRUE(SameRect(WindowRect(w.m_cutPage.overlays.m_hCover), moved));
    EXPECT_TRUE(SameRect(WindowRect(w.m_cutPage.overlays.m_hConceal), moved));
    EXPECT_TRUE(SameRect(CropDragBounds, moved));
    // The crop's X edit stays at 0 through the drag.
    EXPECT_EQ(TextOf(w.m_pXwidth), L"0");
    EXPECT_EQ(TextOf(w.m_pcut_width), std::to_wstring(width));

    // Minimised the pair hides; restored it shows and comes back to its place.
    ::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(::IsWindowVisible(w.m_cutPage.overlays.m_hCover));
    EXPECT_FALSE(::IsWindowVisible(w.m_cutPage.overlays.m_hConceal));
    ::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(::IsWindowVisible(w.m_cutPage.overlays.m_hCover));
    EXPECT_TRUE(::IsWindowVisible(w.m_cutPage.overlays.m_hConceal));
    // The pair is placed again only after the messages that follow the restore, so the check pumps
    // until it arrives.
    EXPECT_TRUE(incoming::PumpUntil([&] { return SameRect(WindowRect(w.m_cutPage.overlays.m_hCover), moved); }));
    // Restored from outside (another editor's start), without the command, the pair comes back too.
    ::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ::ShowWindow(w.GetHWND(), SW_SHOWNOACTIVATE);
    EXPECT_TRUE(::IsWindowVisible(w.m_cutPage.overlays.m_hCover));
    EXPECT_TRUE(::IsWindowVisible(w.m_cutPage.overlays.m_hConceal));

    // A new file closes the old pair (the caller's part, as a drop does) and lays a new one.
    const HWND oldCover = w.m_cutPage.overlays.m_hCover, oldFrame = w.m_cutPage.overlays.m_hConceal;
    // The old pair is closed first, then the reload lays a new pair with new handles.
    w.CloseOverlayWindows();
    w.LoadCutPageFile(clip);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    platform::headless::PumpMessages();
    EXPECT_FALSE(::IsWindow(oldCover));
    EXPECT_FALSE(::IsWindow(oldFrame));
    EXPECT_TRUE(::IsWindow(w.m_cutPage.overlays.m_hCover));
    EXPECT_TRUE(::IsWindow(w.m_cutPage.overlays.m_hConceal));

    // The list pages hide it, and it is back as it was with the cut page; the window's end takes
    // the pair with it.
    const RECT laid = WindowRect(w.m_cutPage.overlays.m_hConceal);
    incoming::Select(w.m_ptabmerge);
    platform::headless::PumpMessages();
    ASSERT_TRUE(::IsWindow(w.m_cutPage.overlays.m_hCover));
    EXPECT_FALSE(::IsWindowVisible(w.m_cutPage.overlays.m_hCover));
    EXPECT_FALSE(::IsWindowVisible(w.m_cutPage.overlays.m_hConceal));
    incoming::Select(w.m_ptabVideoCut);
    EXPECT_TRUE(::IsWindowVisible(w.m_cutPage.overlays.m_hCover));
    EXPECT_TRUE(::IsWindowVisible(w.m_cutPage.overlays.m_hConceal));
    // After the round trip through the merge tab, the frame is back at its laid rectangle.
    EXPECT_TRUE(SameRect(WindowRect(w.m_cutPage.overlays.m_hConceal), laid));
    EXPECT_TRUE(Settle());
}

// A page's timeline is laid out only once the page shows, which loading the file is what does: the
// markers the load places must stand at the timeline's ends with the range between them, not where
// the hidden timeline's empty boxes put them.
TEST_F(PageFiles, ALoadedFilesMarkersStandAtTheirTimelinesEnds)
{
    // The 2 s clip gives both timelines a non-empty range.
    const std::wstring clip = MakeMedia("marker clip.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -t 2" + incoming::kH264);
    ASSERT_FALSE(clip.empty());
    CMainWnd& w = *window;
    struct Case {
        const char* name;
        SkinUI::CControlUI* page;
        std::function<void()> load;
        SkinUI::CControlUI *start, *end, *range, *bar;
        int top, bottom, startLeft, endLeft;  // the markers' row in the skin and their places, at 100 %
    };
    // In skin units at 100 %, each marker is 6 wide. The cut page's markers are expected at 197
    // and 811, and the screenshot page's at 191 and 604.
    const Case cases[] = {
        { "cut", w.m_pVideoCutShow, [&] {
              w.m_cutPage.m_strCutFile = clip;
              w.LoadCutPageFile(clip);
              // A failing ASSERT in a lambda leaves only the lambda, not the test.
              ASSERT_TRUE(incoming::AwaitPageLoads(w));
          }, w.m_pstart, w.m_pend, w.m_plabel, w.m_pprogress, 22, 36, 197, 811 },
        { "screenshot", w.m_pPicstart, [&] {
              w.m_pPicVer->SetVisible(false);  // the add button's view gives way to the player's, as a click does
              w.m_pPicVerPlayer->SetVisible(true);
              w.LoadScreenshotPageFile(clip);
              ASSERT_TRUE(incoming::AwaitPageLoads(w));
          }, w.m_pPicstart, w.m_pPicend,
          w.m_pScreenlabel, w.m_pScreenprogress, 14, 28, 191, 604 },  // this load places only the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is shown and pumped before loading, so the load meets a laid-out timeline.
        incoming::ShowPageOf(w, c.page);
        platform::headless::PumpMessages();
        c.load();
        ASSERT_TRUE(Settle());
        // Skin positions count from the markers' parent box.
        const RECT box = c.start->GetParent()->GetPos();
        // Turns skin coordinates into window pixels through ScaleByDpi, measured from the parent's
        // top-left corner.
        const auto at = [&](int left, int right) {
            return RECT { box.left + w.ScaleByDpi(left), box.top + w.ScaleByDpi(c.top), box.left + w.ScaleByDpi(right),
                          box.top + w.ScaleByDpi(c.bottom) };
        };
        // The rectangles are compared as text so a failure prints all four edges.
        const auto text = [](const RECT& r) {
            return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + ","
                + std::to_string(r.bottom);
        };
        EXPECT_EQ(text(c.start->GetPos()), text(at(c.startLeft, c.startLeft + 6)));
        EXPECT_EQ(text(c.end->GetPos()), text(at(c.endLeft, c.endLeft + 6)));
        // The range starts where the start marker ends and stops where the end marker begins.
        EXPECT_EQ(c.range->GetPos().left, c.start->GetPos().right);
        EXPECT_EQ(c.range->GetPos().right, c.end->GetPos().left);
        EXPECT_EQ(c.range->GetPos().top, c.bar->GetPos().top);  // the range lies on the time bar
        EXPECT_EQ(c.range->GetPos().bottom, c.bar->GetPos().bottom);
    }
}

// A file given to a page is measured on a worker: meanwhile the page's preview and its buttons
// wait, and a file given after it wins, whichever measure ends first.
TEST_F(PageFiles, APageWaitsForItsFilesMeasureAndTakesTheNewestFile)
{
    // The two files differ in size and in length (3 s against 2 s), so the page shows which file's
    // measure it took.
    const std::wstring older = MakeMedia("older.mp4", "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 3"
                                                          + incoming::kH264 + " -c:a aac");
    const std::wstring newer = MakeMedia("newer.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -t 2"
                                                          + incoming::kH264 + " -c:a aac");
    ASSERT_FALSE(older.empty() || newer.empty());
    CMainWnd& w = *window;
    incoming::ShowPageOf(w, w.m_pVideoCutShow);
    // There is no wait here, so the checks below run while the worker is still measuring.
    w.LoadCutPageFile(older);
    // The sign shows only over the cut page's add-file view, not over the split page's.
    EXPECT_TRUE(CLoadingSignUI::Shows(w.m_pVideoCutAddFile)) << "no sign over the empty page";
    EXPECT_FALSE(CLoadingSignUI::Shows(w.m_pSegmentationAddfile));
    // Play and seek stay disabled until the measure lands.
    EXPECT_FALSE(w.m_pbtnPause->IsEnabled());
    EXPECT_FALSE(w.m_psliderPlay->IsEnabled());
    w.m_cutPage.m_strCutFile = newer;
    w.LoadCutPageFile(newer);
    ASSERT_TRUE(incoming::AwaitPageLoads(w));
    EXPECT_TRUE(w.m_pbtnPause->IsEnabled());
    EXPECT_TRUE(w.m_psliderPlay->IsEnabled());
    // Width 160 and about 2 s are the newer file's, even if the older measure ended later.
    EXPECT_EQ(w.m_cutPage.m_strCutWidth, L"160");
    EXPECT_NEAR(w.m_cutPage.m_nCutDurationMs.count(), 2000, 100);
    ASSERT_TRUE(Settle());
    CAVPlayer& player = dynamic_cast<CPlayerUI*>(w.m_pVideoCutPlayer)->Player();
    // The preview opens after the load, so the check pumps until the player knows a length.
    EXPECT_TRUE(incoming::PumpUntil([&] { return player.MediaLengthMs() > 0; }));
    // Under 2500 ms means the 2 s newer file was opened, not the 3 s older one.
    EXPECT_LT(player.MediaLengthMs(), 2500) << "the older file's measure opened its preview";
    player.StopPlayback();
}

// Reading media while the window answers a message (here a task posted to it) is caught: the
// test trees abort, naming the read.
TEST_F(PageFiles, ReadingMediaWhileTheWindowAnswersIsCaught)
{
    // Only builds whose policy is kAbort can be checked by a death test.
    if (SkinUI::BuiltOffThreadPolicy() != SkinUI::OffThreadPolicy::kAbort)
        GTEST_SKIP() << "a user's build reports and goes on";
    // The threadsafe style runs the whole test again in a child process instead of forking
    // mid-run, which matters while the window's threads are alive.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::wstring clip = incoming::VideoWithSound("read on the window.mp4", 1);
    ASSERT_FALSE(clip.empty());
    // Measuring on the test's own thread, outside any message, must pass.
    MediaProbe::MeasureStreams(clip);  // a test's own thread, outside any message: allowed
    // The child must die with output matching "waits on thread". The predicate never turns true,
    // so only the posted task ends the pumping.
    EXPECT_DEATH(
        {
            window->PostUiTask([clip] { MediaProbe::MeasureStreams(clip); });
            incoming::PumpUntil([] { return false; });  // the task stops it as soon as it runs
        },
        "waits on thread");
}
