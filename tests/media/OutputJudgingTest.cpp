// Every export is judged by the file it wrote, with the real encoder: a frame that was not taken,
// a file cut short by a full disk, a range past the source's end and a text track the container
// cannot take. The full disk is a file-size limit on the encoder's process (setrlimit through
// prlimit, see SizeLimitedEncoder): a test cannot count on being allowed to mount a small tmpfs.
// The encoder then says the file grew too large, which the jobs name.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "MediaTestSupport.h"
#include "PageExportSetup.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/FailureCause.h"
#include "media/MergeExport.h"
#include "media/OutputCheck.h"
#include "media/ScreenshotStrip.h"
#include "platform/GdiPlus.h"

using namespace mediatest;

namespace {

// Passed to SizeLimitedEncoder as the encoder process's file-size limit of 16 × 1024 = 16384
// bytes; every full-disk case below expects the encoder to hit it and the job to name the cause
// FileTooLarge.
constexpr long kFullDiskBytes = 16 * 1024;

// Merge rows of one length.
class RowList : public MergeListView {
public:
    // Every row shares one duration string, and m_converted starts with one empty string per path,
    // so SetConvertedPath assigns into an element that already exists and never grows the vector.
    RowList(std::vector<std::wstring> paths, std::wstring durationMs)
        : m_paths(std::move(paths)), m_duration(std::move(durationMs)), m_converted(m_paths.size()) {}
    int RowCount() const override { return static_cast<int>(m_paths.size()); }
    // Rows are indexed without a check: row must lie in [0, RowCount()).
    SkinUI::CUIString RowPath(int row) const override { return m_paths[row].c_str(); }
    // The row is ignored: every row reports the same duration, such as the red clip's measured
    // milliseconds in the merge case.
    SkinUI::CUIString RowDuration(int) const override { return m_duration.c_str(); }
    // Fixed to the 160x120 size of the clips the merge case builds.
    SkinUI::CUIString RowResolution(int) const override { return L"160x120"; }
    bool RowIsMute(int) const override { return false; }
    // Empty until SetConvertedPath has written that row.
    SkinUI::CUIString ConvertedPath(int row) const override { return m_converted[row].c_str(); }
    void SetConvertedPath(int row, const SkinUI::CUIString& path) override { m_converted[row] = path.GetData(); }

private:
    std::vector<std::wstring> m_paths;
    std::wstring m_duration;
    std::vector<std::wstring> m_converted;  // one per row, made before the job: workers write distinct rows
};

// One export as a user starts it: a fresh main window over the shared data folder, writing into
// its own output folder.
struct Export : PageExport {
    // The first two folders are both the shared data folder; only the output folder differs from
    // one export to another.
    explicit Export(const std::wstring& outFolder) : PageExport(DataFolder(), DataFolder(), outFolder) {}
    // Ends in a slash, so callers append names directly, as the clip-list case does with
    // DataFolder() + L"TempMerge".
    static std::wstring DataFolder() { return WideFolder() + L"数据 judged/"; }

    // A long picture of the frames at these times of a 160x120 video.
    ExportOutcome LongPicture(const char* fixture, std::vector<std::wstring> times)
    {
        // The main window keeps only the list's address, so the list must outlive the export; it
        // does, because FinishPageExport returns before this function ends.
        FramesList list(std::move(times));
        main.m_pScreenshotList = &list;
        main.m_shotPage.m_strScreenshotSource = Fixture(fixture);
        main.m_shotPage.m_strScreenshotWidth = L"160";
        // Width and height state the 160x120 size of the fixture videos used with this helper.
        main.m_shotPage.m_strScreenshotHeight = L"120";
        view.options = { L"LongPic" };
        view.fields[L"PicScaling"] = L"100%";
        // ExportScreenshots runs the job on Input(), and its result goes to FinishPageExport,
        // whose outcome is what the cases compare.
        return main.FinishPageExport(main.ExportScreenshots(Input()));
    }
};

// Starts GDI+ before the suite's first test and shuts it down after its last; the token is the
// link between the two calls.
class OutputJudgingTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&s_token, &input, nullptr);
        // The shared data folder must exist before ShipSilentTrack, the next call, runs on it.
        std::filesystem::create_directories(Narrow(Export::DataFolder()));
        ShipSilentTrack(Export::DataFolder());
    }
    static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(s_token); }

    // Static, because SetUpTestSuite and TearDownTestSuite are static and are not tied to any one
    // test object.
    static ULONG_PTR s_token;
};

ULONG_PTR OutputJudgingTest::s_token = 0;

}  // namespace

TEST_F(OutputJudgingTest, EveryExportIsJudgedByItsFile)
{
    // Index 0 is the screenshot failure text; indexes 1 and 2 are the adjust and split notices for
    // FileTooLarge, built with FailureMessage.
    const std::wstring kFailed[] = {
        L"视频截图失败，请您联系客服处理！",
        FailureMessage(ExportFamily::Adjust, FailureCause::FileTooLarge),
        FailureMessage(ExportFamily::Split, FailureCause::FileTooLarge),
    };
    struct Case {
        const char* name;
        // Runs one case in the output folder it is given and returns the outcome the case compares
        // with want.
        std::function<ExportOutcome(const std::wstring& out)> run;
        ExportOutcome want;
        // The notices in the order they were shown, taken from the recorder that the loop creates
        // before run.
        std::vector<std::wstring> messages;
        std::vector<std::string> files;  // left in the output folder
    };
    const Case cases[] = {
        { "frames past the end, over an earlier run's frames of the same numbers",
          [](const std::wstring& out) {
              {
                  // The earlier run writes to a sibling folder, so `out` itself holds nothing of
                  // it and the case expects no files there.
                  Export earlier(out + L" earlier");
                  std::filesystem::create_directories(Narrow(out + L" earlier"));
                  g_nExportImageCounter = 0;  // each run of the program numbers its frames from 1
                  // red.mp4 holds these times, so this run succeeds; its success prompt is the
                  // first of the case's two expected notices, because the recorder spans both
                  // runs.
                  EXPECT_EQ(earlier.LongPicture("red.mp4", { L"0.50", L"1.50", L"2.50" }), ExportOutcome::Succeeded);
              }
              // Reset again, so the later run numbers its frames from 1 as well, the same numbers
              // the earlier run used.
              g_nExportImageCounter = 0;
              Export later(out);
              // blue.mp4 is shorter than 6 s (the cut case below refuses a start at 6.0), so no
              // frame at 7, 8 or 9 s can be taken and the run fails with kFailed[0].
              return later.LongPicture("blue.mp4", { L"7.00", L"8.00", L"9.00" });
          },
          ExportOutcome::Failed, { L"您的视频文件已截图完成，需要现在打开吗？", kFailed[0] }, {} },
        { "adjust onto a full disk",
          [](const std::wstring& out) {
              Export adjust(out);
              // The encoder is swapped for one whose process runs under the file-size limit, which
              // stands in for a full disk.
              adjust.main.m_strEncoder = SizeLimitedEncoder(kFullDiskBytes).c_str();
              adjust.main.m_adjustPage.m_strAdjustSourcePath = Fixture("in put.mp4");
              // 4000 ms is the source length this case states for "in put.mp4"; the GIF and clip
              // cases pass the same figure.
              adjust.main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(4000);
              // Rotation and aspect keep their original values and the speed is 1.0x, so the only
              // thing that stops the job is the size limit.
              adjust.view.fields = { { L"Comspin", L"原始" }, { L"VideoAcpect", L"原始" }, { L"Speed", L"1.0x" } };
              // TakeJobInput snapshots m_exportInfo; ExportAdjusted runs on that snapshot and
              // FinishPageExport turns its result into the outcome.
              return adjust.main.FinishPageExport(adjust.main.ExportAdjusted(adjust.main.TakeJobInput(adjust.main.m_exportInfo)));
          },
          ExportOutcome::Failed, { kFailed[1] }, {} },
        { "GIF onto a full disk",
          [](const std::wstring& out) {
              Export gif(out);
              FakeGifRow row;
              gif.main.m_strEncoder = SizeLimitedEncoder(kFullDiskBytes).c_str();
              gif.QueueGif(row, Fixture("in put.mp4"), L"10", L"4000");
              // Without FinishPageExport no notice is shown, so the expected notices are empty;
              // the failure is carried by the row instead.
              const ExportOutcome outcome = gif.main.ExportGif(gif.main.TakeJobInput(gif.main.m_exportInfo));
              EXPECT_EQ(row.finished, 1);
              EXPECT_FALSE(row.succeeded);  // the row shows its failure note
              EXPECT_EQ(row.failure, FailureMessage(ExportFamily::Gif, FailureCause::FileTooLarge));
              // A failed export adds nothing to the history.
              EXPECT_TRUE(gif.main.HistorySnapshot().empty());
              return outcome;
          },
          ExportOutcome::Failed, {}, {} },
        { "clip-list row with a cover onto a full disk",
          [](const std::wstring& out) {
              Export clips(out);
              clips.main.m_strEncoder = SizeLimitedEncoder(kFullDiskBytes).c_str();
              FakeClipRow row(L"320x240", false);
              ClipExportEntry entry;
              entry.kind = kClipCover;
              entry.clipPath = Fixture("in put.mp4");
              entry.durationMsText = L"4000";
              entry.frameRate = L"25";
              entry.coverDuration = std::chrono::seconds(1);
              entry.coverPicture = Fixture("red.png");
              entry.row = &row;
              clips.main.QueueClipExport(entry);
              // The clip list is marked as running before ExportClipList, the next call, is made.
              clips.main.m_bClipRunning = 1;
              clips.main.ExportClipList(0, clips.main.TakeJobInput(clips.main.m_exportInfo));
              EXPECT_EQ(row.finished, 1);
              EXPECT_EQ(row.failure, FailureMessage(ExportFamily::ClipList, FailureCause::FileTooLarge));
              EXPECT_TRUE(clips.main.HistorySnapshot().empty());
              // With an error code the iterator does not throw when TempMerge is missing; the loop
              // then simply finds nothing.
              std::error_code none;
              // The session keeps its own (empty) work folder until it quits; no file may stay in it.
              for (const auto& file :
                   std::filesystem::recursive_directory_iterator(Narrow(Export::DataFolder() + L"TempMerge"), none))
                  if (!file.is_directory())
                      ADD_FAILURE() << "left behind: " << file.path();
              // ExportClipList's return value is not used; the row's own success flag gives the
              // outcome.
              return row.succeeded ? ExportOutcome::Succeeded : ExportOutcome::Failed;
          },
          ExportOutcome::Failed, {}, {} },
        { "split onto a full disk",
          [](const std::wstring& out) {
              Export split(out);
              split.main.m_strEncoder = SizeLimitedEncoder(kFullDiskBytes).c_str();
              split.main.m_splitPage.m_strSplitFile = Fixture("in put.mp4");
              split.main.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(4000);
              split.main.m_splitPage.m_strSplitInfo = L"25";
              // One split task, whose text is "2-2", named "piece".
              split.view.splitTasks = { { L"2-2", L"piece" } };
              return split.main.FinishPageExport(split.main.ExportSplit(split.main.TakeJobInput(split.main.m_exportInfo)));
          },
          ExportOutcome::Failed, { kFailed[2] }, {} },
        { "cut starting at the very end",
          [](const std::wstring& out) {
              Export cut(out);
              cut.main.m_cutPage.m_strCutFile = Fixture("blue.mp4");
              cut.main.m_cutPage.m_strCutInfo = L"25";
              // The start, 6.0 s, lies past blue.mp4's end, so the job is refused rather than
              // failed, with the range notice and no file.
              cut.view.SetCutRange(6.0, 8.0);
              return cut.main.FinishPageExport(cut.main.ExportCut(cut.main.TakeJobInput(cut.main.m_exportInfo)));
          },
          ExportOutcome::Refused, { L"剪切的开始时间不在视频时长之内，请修改时间后重新导出。" }, {} },
        { "cut of 1 to 5 s of a download whose bytes end before 5 s",
          [](const std::wstring& out) {
              Export cut(out);
              const std::wstring download = Fixture("download.mp4");
              const double held = MediaProbe::DurationSeconds(download);
              // The download really ends before 5 s, so the range 1–5 runs past the bytes it
              // holds.
              EXPECT_LT(held, 5.0);
              cut.main.m_cutPage.m_strCutFile = download;
              // As the page shows it.
              cut.main.m_cutPage.m_nCutDurationMs = std::chrono::milliseconds(static_cast<int>(held * 1000));
              cut.main.m_cutPage.m_strCutWidth = L"160";
              cut.main.m_cutPage.m_strCutHeight = L"120";
              cut.main.m_cutPage.m_strCutInfo = L"25";
              cut.main.m_cutPage.overlays.m_strCutViewWidth = L"400";  // the crop rectangle stays untouched
              cut.main.m_cutPage.overlays.m_strCutViewHeight = L"300";
              // Passes 5.0 s, beyond the length the page shows, as the range's end.
              cut.view.SetCutRange(1.0, 5.0);
              const ExportOutcome outcome = cut.main.FinishPageExport(cut.main.ExportCut(cut.main.TakeJobInput(cut.main.m_exportInfo)));
              // The output must hold from 1 s to the download's real end: with held = 3.4, for
              // example, about 2.4 s, within 0.1 s.
              EXPECT_NEAR(Probe(out + L"/out.mp4").videoSeconds, held - 1.0, 0.1);  // all the download holds
              return outcome;
          },
          ExportOutcome::Succeeded, { L"您的视频文件已剪切完成,需要现在打开吗？" }, { "out.mp4" } },
        { "cut of an MP4 with a timed-text track into MKV",
          [](const std::wstring& out) {
              Export cut(out);
              cut.main.m_cutPage.m_strCutFile = Fixture("timedtext.mp4");
              cut.main.m_cutPage.m_strCutWidth = L"160";
              cut.main.m_cutPage.m_strCutHeight = L"120";
              cut.main.m_cutPage.m_strCutInfo = L"25";
              // MKV is chosen as the container for an MP4 source that carries a timed-text track.
              cut.main.m_exportInfo.format = L"mkv";
              cut.main.m_cutPage.overlays.m_strCutViewWidth = L"400";  // the crop rectangle stays untouched
              cut.main.m_cutPage.overlays.m_strCutViewHeight = L"300";
              cut.view.SetCutRange(1.0, 3.0);
              const ExportOutcome outcome = cut.main.FinishPageExport(cut.main.ExportCut(cut.main.TakeJobInput(cut.main.m_exportInfo)));
              const OutputInfo info = Probe(out + L"/out.mkv");
              // The range 1.0–3.0 s gives 2.0 s, within 0.15 s.
              EXPECT_NEAR(info.durationSeconds, 2.0, 0.15);
              // The sound must survive even though the text track is left out.
              EXPECT_FALSE(info.audioCodec.empty());
              return outcome;
          },
          ExportOutcome::Succeeded, { L"您的视频文件已剪切完成,需要现在打开吗？" }, { "out.mkv" } },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to its own numbered folder, "judged out 1" and onward, so no case sees
        // another's files.
        const std::wstring out = WideFolder() + L"judged out " + std::to_wstring(++n);
        std::filesystem::create_directories(Narrow(out));
        // Made before run, so the notices of this case, and only of this case, are compared with
        // c.messages.
        MessageRecorder messages;
        EXPECT_EQ(c.run(out), c.want);
        EXPECT_EQ(messages.Messages(), c.messages);
        // Only the files the case names may remain; a failed export must leave none.
        EXPECT_EQ(FileNamesIn(out), c.files);
    }
}

// A source replaced by another file after the export was launched: a 6 s red clip, then a 2.5 s
// blue one at its name. Every family judges against the source its launch was made from, so none
// reports success over the short blue file, and none leaves anything behind.
TEST_F(OutputJudgingTest, ASourceReplacedAfterTheLaunchFailsClearly)
{
    // Temporal noise makes every frame differ, and -t cuts both the picture and the sine tone to
    // `seconds`.
    const auto make = [](const std::string& name, const std::string& colour, const std::string& seconds) {
        const std::string path = Folder() + name;
        EXPECT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=" + colour + ":size=160x120:rate=25,"
                          "noise=alls=12:allf=t -f lavfi -i sine -t " + seconds + " -c:v libx264 -preset ultrafast "
                          "-pix_fmt yuv420p -c:a aac '" + path + "'"));
        return path;
    };
    const std::string red = make("replaced red.mp4", "red", "6");
    const std::string blue = make("replacing blue.mp4", "blue", "2.5");
    // Measured from the red file, not assumed: a probe of 6.0 s gives 6000 ms, which each case
    // gives as the duration shown on its page.
    const int redMs = static_cast<int>(MediaProbe::DurationSeconds(Wide(red)) * 1000);
    struct Case {
        const char* name;
        // Launches the export of `source` (as its page loaded it), calls `replace`, then runs it.
        std::function<ExportOutcome(Export& job, const std::wstring& source, const std::function<void()>& replace)> run;
        // The notices expected; the GIF and clip-list rows show their failure on the row, so they
        // expect none.
        std::vector<std::wstring> messages;
    };
    const Case cases[] = {
        { "cut",
          [&](Export& job, const std::wstring& source, const std::function<void()>& replace) {
              job.main.m_cutPage.m_strCutFile = source;
              job.main.m_cutPage.m_nCutDurationMs = std::chrono::milliseconds(redMs);
              job.main.m_cutPage.m_strCutInfo = L"25";
              job.view.SetCutRange(0, 6);
              // The input is taken from the red file, before the replacement; the job then runs
              // after it.
              const ExportJobInput input = job.main.TakeJobInput(job.main.m_exportInfo);
              replace();
              return job.main.FinishPageExport(job.main.ExportCut(input));
          },
          { L"视频文件剪切失败，请您联系客服处理！" } },
        { "split",
          [&](Export& job, const std::wstring& source, const std::function<void()>& replace) {
              job.main.m_splitPage.m_strSplitFile = source;
              job.main.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(redMs);
              job.main.m_splitPage.m_strSplitInfo = L"25";
              job.view.splitTasks = { { L"2-2", L"piece" } };
              const ExportJobInput input = job.main.TakeJobInput(job.main.m_exportInfo);
              replace();
              return job.main.FinishPageExport(job.main.ExportSplit(input));
          },
          { L"视频文件分割失败，请您联系客服处理！" } },
        { "adjust",
          [&](Export& job, const std::wstring& source, const std::function<void()>& replace) {
              job.main.m_adjustPage.m_strAdjustSourcePath = source;
              job.main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(redMs);
              job.view.fields = { { L"Comspin", L"原始" }, { L"VideoAcpect", L"原始" }, { L"Speed", L"1.0x" } };
              const ExportJobInput input = job.main.TakeJobInput(job.main.m_exportInfo);
              replace();
              return job.main.FinishPageExport(job.main.ExportAdjusted(input));
          },
          { L"视频文件调整失败，请您联系客服处理！" } },
        { "merge",
          [&](Export& job, const std::wstring& source, const std::function<void()>& replace) {
              // Two rows of the same source, each with the red length.
              RowList rows({ source, source }, std::to_wstring(redMs));
              job.main.m_mergePage.m_pMergeList = &rows;
              const ExportJobInput input = job.main.TakeJobInput(job.main.m_exportInfo);
              replace();
              return job.main.FinishPageExport(job.main.ExportMerged(input));
          },
          { L"视频文件合并失败，请您联系客服处理！" } },
        { "GIF row",
          [&](Export& job, const std::wstring& source, const std::function<void()>& replace) {
              FakeGifRow row;
              // Queueing the row is this family's launch; the job input itself is taken after the
              // replacement.
              job.QueueGif(row, source, L"25", std::to_wstring(redMs));
              replace();
              const ExportOutcome outcome = job.main.ExportGif(job.main.TakeJobInput(job.main.m_exportInfo));
              EXPECT_FALSE(row.succeeded);
              return outcome;
          },
          {} },
        { "clip-list row with a cover",
          [&](Export& job, const std::wstring& source, const std::function<void()>& replace) {
              FakeClipRow row(L"160x120", false);
              ClipExportEntry entry;
              entry.kind = kClipCover;
              entry.clipPath = source;
              entry.durationMsText = std::to_wstring(redMs);
              entry.frameRate = L"25";
              entry.coverDuration = std::chrono::seconds(1);
              entry.coverPicture = Fixture("red.png");
              entry.row = &row;
              job.main.QueueClipExport(entry);
              // The list is marked as running before the source is replaced and the job is
              // started.
              job.main.m_bClipRunning = 1;
              replace();
              job.main.ExportClipList(0, job.main.TakeJobInput(job.main.m_exportInfo));
              EXPECT_EQ(row.finished, 1);
              return row.succeeded ? ExportOutcome::Succeeded : ExportOutcome::Failed;
          },
          {} },
        { "screenshots",
          [&](Export& job, const std::wstring& source, const std::function<void()>& replace) {
              // 3.50 and 5.50 s lie within the red clip but past the 2.5 s blue one.
              FramesList list({ L"0.50", L"3.50", L"5.50" });
              job.main.m_pScreenshotList = &list;
              job.main.m_shotPage.m_strScreenshotSource = source;
              job.main.m_shotPage.m_strScreenshotWidth = L"160";
              job.main.m_shotPage.m_strScreenshotHeight = L"120";
              job.view.fields[L"PicScaling"] = L"100%";
              const ExportJobInput input = job.main.TakeJobInput(job.main.m_exportInfo);
              replace();
              return job.main.FinishPageExport(job.main.ExportScreenshots(input));
          },
          { L"视频截图失败，请您联系客服处理！" } },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring out = WideFolder() + L"replaced out " + std::to_wstring(++n);
        std::filesystem::create_directories(Narrow(out));
        // Each case works on its own copy of the red clip, so replacing it leaves `red` intact for
        // the next case.
        const std::string source = Folder() + "replaced " + std::to_string(n) + ".mp4";
        std::filesystem::copy_file(red, source);
        Export job(out);
        MessageRecorder messages;
        const auto replace = [&] {  // as a download or a save would: a new file renamed over the name
            std::filesystem::copy_file(blue, source + ".part");
            // The rename puts the blue file under the name the launch recorded.
            std::filesystem::rename(source + ".part", source);
        };
        // Every family must fail; none may report success over the short blue file.
        EXPECT_EQ(c.run(job, Wide(source), replace), ExportOutcome::Failed);
        EXPECT_EQ(messages.Messages(), c.messages);
        // Nothing at all may be left in the output folder.
        EXPECT_EQ(FileNamesIn(out), std::vector<std::string>());
    }
}

// The judge reads the picture and the sound from their packets, never the container's length: a
// file cut off after its header promised the whole length fails; a picture that stops where the
// source's picture stops passes, however long the sound runs; sound that stops before the picture
// fails unless the source's own sound stops there; AVI and ASF outputs, whose pictures carry no
// presentation times, are measured by their decoding times.
TEST(OutputJudging, PictureAndSoundAreMeasuredNotTheContainer)
{
    const std::string picture = "-f lavfi -i testsrc=size=160x120:rate=25:duration=";
    const std::string sine = " -f lavfi -i sine=duration=";
    const std::string h264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac ";
    const auto make = [](const std::string& name, const std::string& recipe) {
        const std::string path = Folder() + "judge " + name;
        EXPECT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y " + recipe + " '" + path + "'")) << name;
        return Wide(path);
    };
    // faststart puts the header, with its full 4 s length, at the front of the file.
    const std::wstring whole = make("whole.mp4", picture + "4" + sine + "4" + h264 + "-movflags +faststart");
    const std::wstring cutOff = make("cut off.mp4", picture + "4" + sine + "4" + h264 + "-movflags +faststart");
    // Cut to half its size: the header still promises 4 s, but the packets stop early.
    std::filesystem::resize_file(Narrow(cutOff), std::filesystem::file_size(Narrow(cutOff)) / 2);
    const std::wstring longSound = make("long sound.mp4", picture + "4" + sine + "6" + h264);
    // The picture lasts 2 s and the sound 6 s; with no -shortest, ffmpeg writes until the longer
    // input ends.
    const std::wstring shortPicture = make("short picture.mp4", picture + "2" + sine + "6" + h264);
    const std::wstring shortSound = make("short sound.mp4", picture + "4" + sine + "2" + h264);
    // Sound only: 1 s of AAC with no picture stream.
    const std::wstring soundOnly = make("sound only.mp4", sine + "1 -c:a aac");
    const std::wstring avi = make("adjusted.avi", picture + "4" + sine + "4" + h264);
    // The same recipe as the whole file, but in the AVI and ASF containers.
    const std::wstring wmv = make("adjusted.wmv", picture + "4" + sine + "4" + h264);

    const StreamEnds fourAndFour = MediaProbe::MeasureStreams(whole);
    const StreamEnds fourAndSix = MediaProbe::MeasureStreams(longSound);
    const StreamEnds fourAndTwo = MediaProbe::MeasureStreams(shortSound);
    // The cases below rest on the probe measuring 4 s of picture and 6 s of sound, so a wrong
    // probe stops the test here.
    ASSERT_NEAR(fourAndSix.picture, 4.0, 0.05);
    ASSERT_NEAR(fourAndSix.sound, 6.0, 0.05);
    // start and seconds are the range asked for, and source is the measured ends of the source.
    // Example: soundOnly with start 5 and seconds 1 against fourAndSix asks for 5–6 s, past the
    // source's 4 s picture, so sound alone passes.
    struct Case {
        const char* name;
        std::wstring output;
        double start, seconds;
        StreamEnds source;
        bool plays;
    } cases[] = {
        { "the whole file", whole, 0, 4, fourAndFour, true },
        { "a file cut off after a header that promises 4 s", cutOff, 0, 4, fourAndFour, false },
        { "the source's picture ends before its sound and the range", longSound, 0, 6, fourAndSix, true },
        { "a range as long as the picture, sound running on", longSound, 0, 4, fourAndSix, true },
        { "a picture that stops short under whole sound", shortPicture, 0, 6, fourAndSix, false },
        { "sound that stops before the picture", shortSound, 0, 4, fourAndFour, false },
        { "sound that stops where the source's sound does", shortSound, 0, 4, fourAndTwo, true },
        { "a range past the picture's end holds the sound", soundOnly, 5, 1, fourAndSix, true },
        { "nothing but sound where the source has a picture", soundOnly, 0, 1, fourAndSix, false },
        { "AVI", avi, 0, 4, fourAndFour, true },
        { "ASF", wmv, 0, 4, fourAndFour, true },
    };
    for (const Case& c : cases) {
        ExpectedOutput expected;
        expected.start = c.start;
        expected.seconds = c.seconds;
        expected.source = c.source;
        // 25 matches the rate=25 of every clip generated above.
        expected.frameRate = 25;
        EXPECT_EQ(OutputPlaysAsExpected(c.output, expected), c.plays) << c.name;
    }
}

// Containers whose pictures carry no presentation times still take an adjusted file.
TEST_F(OutputJudgingTest, AdjustIntoAviAndWmvIsKept)
{
    // One recorder for both formats; the test checks only the outcome and the length, not the
    // notices.
    MessageRecorder messages;
    for (const wchar_t* format : { L"avi", L"wmv" }) {
        const std::wstring out = WideFolder() + L"judged adjust " + format;
        std::filesystem::create_directories(Narrow(out));
        Export adjust(out);
        adjust.main.m_exportInfo.format = format;
        adjust.main.m_adjustPage.m_strAdjustSourcePath = Fixture("in put.mp4");
        adjust.main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(4000);
        adjust.view.fields = { { L"Comspin", L"原始" }, { L"VideoAcpect", L"原始" }, { L"Speed", L"1.0x" } };
        EXPECT_EQ(adjust.main.FinishPageExport(adjust.main.ExportAdjusted(adjust.main.TakeJobInput(adjust.main.m_exportInfo))),
                  ExportOutcome::Succeeded) << Narrow(format);
        // The output must last the source's 4 s, within 0.2 s, even in containers whose pictures
        // carry no presentation times.
        EXPECT_NEAR(Probe(out + L"/out." + format).durationSeconds, 4.0, 0.2) << Narrow(format);
    }
}
