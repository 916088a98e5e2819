// An export that fails says so at once with a cause the user can act on, leaves nothing behind, and
// never passes a file made another way for what was asked. The encoder is a stand-in that fails as
// the real one does on a full drive or at a drive's largest file: it writes the start of its file,
// prints the real encoder's words and ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

#include "JumpingRecordings.h"
#include "MediaTestSupport.h"
#include "PageExportSetup.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/FailureCause.h"
#include "media/MergeExport.h"
#include "media/OutputCheck.h"
#include "media/ScreenshotStrip.h"
#include "platform/GdiPlus.h"

using namespace mediatest;

// Named, not anonymous: the test programs are built in batches of files, whose helpers share names.
namespace exportfailure {

// The real encoder's words for each cause, as it prints them: a write that fails in the middle
// ends it with 1, one that fails writing the file's end leaves it exiting with 0.
struct DriveFailure {
    const char* name;
    const char* line;
    int exitCode;
    FailureCause cause;
    long long written;  // the size of the file when the drive refused a write; 0: a few bytes
};

const DriveFailure kDriveFailures[] = {
    { "full drive", "av_interleaved_write_frame(): No space left on device", 1, FailureCause::NoRoom, 0 },
    { "largest file", "Error writing trailer of out.mp4: File too large", 0, FailureCause::FileTooLarge, 0 },
    // FUSE's FAT refuses the write past 2 GiB with EPERM (the file is sparse here).
    { "FUSE FAT's largest file", "Error writing trailer of out.mp4: Operation not permitted", 1,
      FailureCause::FileTooLarge, 1LL << 31 },
};

std::wstring FailingEncoder(const DriveFailure& failure)
{
    const std::string path = Folder() + "failing-encoder-" + std::to_string(&failure - kDriveFailures) + ".sh";
    const std::string write = failure.written > 0 ? "truncate -s " + std::to_string(failure.written) : "printf 'partial' >";
    std::ofstream(path) << "#!/bin/sh\nfor last; do :; done\n" << write << " \"$last\"\n"
                        << "printf 'frame=   25 fps=0.0 q=20.0 size=       1kB time=00:00:01.00 bitrate=   8.0kbits/s\\r'\n"
                        << "echo '" << failure.line << "' >&2\necho 'Conversion failed!' >&2\nexit " << failure.exitCode << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return Wide(path);
}

// A stand-in whose re-encodes die as an out-of-memory kill or a crash ends them, before any
// progress, and whose stream copies run the real encoder; each copy adds a line to `copies`.
std::wstring DyingReencoder(const std::string& copies)
{
    const std::string path = Folder() + "dying-reencoder.sh";
    std::ofstream(path) << "#!/bin/sh\ncase \"$*\" in *'-c copy'*) echo copy >> '" << copies << "'; exec ffmpeg \"$@\" ;; esac\n"
                        << "for last; do :; done\nprintf 'partial' > \"$last\"\nkill -9 $$\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return Wide(path);
}

// Every file the measure opens under `folder`, while it lives.
class OpensUnder {
public:
    explicit OpensUnder(const std::wstring& folder) : m_folder(Narrow(folder))
    {
        MediaProbe::SetOpenHookForTesting([this](const std::string& path) {
            std::lock_guard lock(m_lock);
            if (path.rfind(m_folder, 0) == 0)
                m_opened.push_back(path);
        });
    }
    ~OpensUnder() { MediaProbe::SetOpenHookForTesting(nullptr); }
    std::vector<std::string> Opened()
    {
        std::lock_guard lock(m_lock);
        return m_opened;
    }

private:
    std::string m_folder;
    std::mutex m_lock;
    std::vector<std::string> m_opened;
};

class TwoRows : public MergeListView {
public:
    explicit TwoRows(std::wstring source) : m_source(std::move(source)) {}
    int RowCount() const override { return 2; }
    SkinUI::CUIString RowPath(int) const override { return m_source.c_str(); }
    SkinUI::CUIString RowDuration(int) const override { return L"4000"; }
    SkinUI::CUIString RowResolution(int) const override { return L"320x240"; }
    bool RowIsMute(int) const override { return false; }
    SkinUI::CUIString ConvertedPath(int row) const override { return m_converted[row].c_str(); }
    void SetConvertedPath(int row, const SkinUI::CUIString& path) override { m_converted[row] = path.GetData(); }

private:
    std::wstring m_source;
    std::wstring m_converted[2];
};

// One export as a user starts it, into its own folder.
struct Export : PageExport {
    explicit Export(const std::wstring& out) : PageExport(WideFolder(), WideFolder() + L"data/", out) {}
};

// How a family's export ended: whether it succeeded, and what it told the user (the last message
// box, or the row's note for a list).
struct Ended {
    bool succeeded = false;
    std::wstring told;
    std::wstring rowText;  // what a list row's label said when its result came; empty for a page
};

std::wstring LastMessage(MessageRecorder& messages)
{
    const std::vector<std::wstring> shown = messages.Messages();
    return shown.empty() ? L"(none)" : shown.back();
}

Ended PageEnded(ExportOutcome outcome, MessageRecorder& messages)
{
    return { outcome == ExportOutcome::Succeeded, LastMessage(messages), {} };
}

// Each family's export of a copy of "in put.mp4" (4 s, 320x240 at 25 fps, with sound) at `source`.
struct Family {
    ExportFamily family;
    std::function<Ended(Export&, MessageRecorder&, const std::wstring& source)> run;
};

const Family kFamilies[] = {
    { ExportFamily::Cut,
      [](Export& e, MessageRecorder& messages, const std::wstring& source) {
          e.main.m_cutPage.m_strCutFile = source.c_str();
          e.main.m_cutPage.m_strCutWidth = L"320";
          e.main.m_cutPage.m_strCutHeight = L"240";
          e.main.m_cutPage.m_strCutInfo = L"25";
          e.main.m_cutPage.overlays.m_strCutViewWidth = L"400";  // the crop rectangle stays untouched
          e.main.m_cutPage.overlays.m_strCutViewHeight = L"300";
          e.view.SetCutRange(0.0, 2.0);
          return PageEnded(e.main.FinishPageExport(e.main.ExportCut(e.Input())), messages);
      } },
    { ExportFamily::Split,
      [](Export& e, MessageRecorder& messages, const std::wstring& source) {
          e.main.m_splitPage.m_strSplitFile = source.c_str();
          e.main.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(4000);
          e.main.m_splitPage.m_strSplitInfo = L"25";
          e.view.splitTasks = { { L"2-2", L"piece" } };
          return PageEnded(e.main.FinishPageExport(e.main.ExportSplit(e.Input())), messages);
      } },
    { ExportFamily::Merge,
      [](Export& e, MessageRecorder& messages, const std::wstring& source) {
          TwoRows rows(source);
          e.main.m_mergePage.m_pMergeList = &rows;
          const ExportOutcome outcome = e.main.FinishPageExport(e.main.ExportMerged(e.Input()));
          e.main.m_mergePage.m_pMergeList = nullptr;
          return PageEnded(outcome, messages);
      } },
    { ExportFamily::Adjust,
      [](Export& e, MessageRecorder& messages, const std::wstring& source) {
          e.main.m_adjustPage.m_strAdjustSourcePath = source.c_str();
          e.main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(4000);
          e.view.fields = { { L"Comspin", L"原始" }, { L"VideoAcpect", L"原始" }, { L"Speed", L"1.0x" } };
          return PageEnded(e.main.FinishPageExport(e.main.ExportAdjusted(e.Input())), messages);
      } },
    { ExportFamily::Pictures,
      [](Export& e, MessageRecorder& messages, const std::wstring& source) {
          FramesList list({ L"0.50", L"1.50" });
          e.main.m_pScreenshotList = &list;
          e.main.m_shotPage.m_strScreenshotSource = source.c_str();
          e.main.m_shotPage.m_strScreenshotWidth = L"320";
          e.main.m_shotPage.m_strScreenshotHeight = L"240";
          e.view.fields[L"PicScaling"] = L"100%";
          const ExportOutcome outcome = e.main.FinishPageExport(e.main.ExportScreenshots(e.Input()));
          e.main.m_pScreenshotList = nullptr;
          return PageEnded(outcome, messages);
      } },
    { ExportFamily::Gif,
      [](Export& e, MessageRecorder&, const std::wstring& source) {
          FakeGifRow row;
          e.QueueGif(row, source, L"10", L"4000");
          const ExportOutcome outcome = e.main.ExportGif(e.Input());
          EXPECT_EQ(outcome == ExportOutcome::Succeeded, row.succeeded);
          return Ended { row.succeeded, row.failure, row.textAtFinish };
      } },
    { ExportFamily::ClipList,
      [](Export& e, MessageRecorder&, const std::wstring& source) {
          FakeClipRow row(L"320x240", false);
          ClipExportEntry entry;
          entry.kind = kClipWatermark;
          entry.clipPath = source;
          entry.durationMsText = L"4000";
          entry.frameRate = L"25";
          entry.videoWidth = L"320";
          entry.videoHeight = L"240";
          entry.watermarkPicture = Fixture("red.png");
          entry.row = &row;
          e.main.QueueClipExport(entry);
          e.main.m_bClipRunning = 1;
          e.main.ExportClipList(0, e.Input());
          EXPECT_EQ(row.finished, 1);
          return Ended { row.succeeded, row.failure, row.textAtFinish };
      } },
};

// What an encoder a signal killed (an out-of-memory kill, a crash) tells the user.
const RunFailure kKilled { FailureCause::EncoderEnded, L"详细信息：编码器被信号 9 (SIGKILL) 结束" };

const char* FamilyName(ExportFamily family)
{
    const char* names[] = { "cut", "split", "merge", "GIF", "pictures", "adjust", "clip list" };
    return names[static_cast<int>(family)];
}

TEST(FailureCause, ErrorsAndEncoderLinesNameTheCauseAUserCanActOn)
{
    struct ErrorCase { int error; const wchar_t* name; FailureCause want; WriteEvidence drive = {}; };
    constexpr long long kGiB = 1LL << 30;
    const ErrorCase errors[] = {
        { ENOSPC, L"a.mp4", FailureCause::NoRoom },
        { EDQUOT, L"a.mp4", FailureCause::NoRoom },
        { EFBIG, L"a.mp4", FailureCause::FileTooLarge },
        { EINVAL, L"a.mp4", FailureCause::NameRefused },
        { EILSEQ, L"片段.mp4", FailureCause::NameRefused },
        { EPERM, L"片段.mp4", FailureCause::NameRefused },   // FUSE's FAT on a name outside ASCII
        { EPERM, L"a?.mp4", FailureCause::NameRefused },
        { EPERM, L"a.mp4", FailureCause::FolderNotWritable },
        { ENOENT, L"a:b.mp4", FailureCause::NameRefused },   // exFAT's driver on a refused character
        { ENOENT, L"片段.mp4", FailureCause::FolderNotWritable },  // a folder that is gone
        { EACCES, L"a.mp4", FailureCause::FolderNotWritable },
        { EROFS, L"a.mp4", FailureCause::FolderNotWritable },
        { ENAMETOOLONG, L"a.mp4", FailureCause::Unknown },
        { EIO, L"a.mp4", FailureCause::Unknown },
        // What the drive shows decides for the errors drivers give for a full drive or a file too
        // large (FUSE's FAT: EPERM for both): its room, and the file's size.
        { EPERM, L"片段.mp4", FailureCause::NoRoom, { 0, 4096 } },
        { EPERM, L"a.mp4", FailureCause::FileTooLarge, { 2 * kGiB - 1, kGiB } },
        { EIO, L"a.mp4", FailureCause::FileTooLarge, { 4 * kGiB - 1, kGiB } },
        { EPERM, L"a.mp4", FailureCause::FolderNotWritable, { 0, kGiB } },
        { EACCES, L"a.mp4", FailureCause::FolderNotWritable, { 0, 0 } },  // no right to write, full or not
    };
    for (const ErrorCase& c : errors)
        EXPECT_EQ(CauseOfError(c.error, c.name, c.drive), c.want) << "errno " << c.error << " on " << Narrow(c.name);

    const std::wstring output = L"/media/stick/.片段.part.mp4";
    struct LinesCase { std::vector<std::string> lines; FailureCause want; WriteEvidence drive = {}; };
    const LinesCase lines[] = {
        { { "av_interleaved_write_frame(): No space left on device", "Conversion failed!" }, FailureCause::NoRoom },
        { { "Error writing trailer of /media/stick/.片段.part.mp4: File too large", "[libx264 @ 0x1] kb/s:70.11" },
          FailureCause::FileTooLarge },
        { { "/media/stick/.片段.part.mp4: Operation not permitted" }, FailureCause::NameRefused },
        { { "/media/stick/.片段.part.mp4: Permission denied" }, FailureCause::FolderNotWritable },
        // "Invalid argument" of anything but the output is a fault of the command, not of the drive.
        { { "[Parsed_crop_0 @ 0x1] Invalid too big or non positive size", "Error initializing filter 'crop' with args "
            "'9999:10': Invalid argument" }, FailureCause::Unknown },
        { { "in.mp4: No such file or directory" }, FailureCause::Unknown },
        { {}, FailureCause::Unknown },
        // What the encoder echoes of names, paths and tags is no report of its writing.
        { { "Input #0, matroska,webm, from '/home/a/No space left on device.mkv':" }, FailureCause::Unknown },
        { { "    title           : File too large", "    comment         : Permission denied" }, FailureCause::Unknown },
        { { "Output #0, mp4, to '/media/stick/File too large/.片段.part.mp4':" }, FailureCause::Unknown },
        { { "/media/stick/other.mp4: Permission denied" }, FailureCause::Unknown },
        // A muxer's own "Invalid argument" is no drive's.
        { { "av_interleaved_write_frame(): Invalid argument" }, FailureCause::Unknown },
        // A write refused just under a drive's largest file, or on a drive left with no room,
        // whatever the error number (FUSE's FAT gives EPERM for both).
        { { "av_interleaved_write_frame(): Operation not permitted" }, FailureCause::FileTooLarge, { 2 * kGiB - 1, kGiB } },
        { { "Error writing trailer of /media/stick/.片段.part.mp4: Operation not permitted",  // as FUSE's FAT ends
            "Error closing file /media/stick/.片段.part.mp4: Operation not permitted", "Conversion failed!" },
          FailureCause::FileTooLarge, { 2 * kGiB, 2 * kGiB } },
        { { "Error writing trailer of /media/stick/.片段.part.mp4: Invalid argument" }, FailureCause::FileTooLarge,
          { 4 * kGiB - 1 - 4096, kGiB } },
        { { "Error writing trailer of /media/stick/.片段.part.mp4: Operation not permitted",
            "Error closing file /media/stick/.片段.part.mp4: Operation not permitted" }, FailureCause::NoRoom, { kGiB, 4096 } },
        { { "av_interleaved_write_frame(): Operation not permitted" }, FailureCause::Unknown, { kGiB, kGiB } },
    };
    for (const LinesCase& c : lines)
        EXPECT_EQ(CauseOfEncoderLines(c.lines, output, c.drive), c.want) << (c.lines.empty() ? "" : c.lines[0]);
}

TEST(FailureCause, EveryFamilyNamesTheCauseInItsOwnWordsAndKeepsItsOwnTextOtherwise)
{
    EXPECT_EQ(FailureMessage(ExportFamily::Cut, FailureCause::NoRoom),
              L"视频文件剪切失败：导出目录所在的磁盘已满，请清理磁盘或选择其他导出目录。");
    // A list row's note: the brief first line, the whole in its second.
    EXPECT_EQ(FailureMessage(ExportFamily::Gif, FailureCause::FolderNotWritable),
              L"转换失败：目录不可写\n无法写入导出目录，请换一个可以写入的目录。");
    const std::pair<ExportFamily, const wchar_t*> unknown[] = {
        { ExportFamily::Cut, L"视频文件剪切失败，请您联系客服处理！" },
        { ExportFamily::Split, L"视频文件分割失败，请您联系客服处理！" },
        { ExportFamily::Merge, L"视频文件合并失败，请您联系客服处理！" },
        { ExportFamily::Adjust, L"视频文件调整失败，请您联系客服处理！" },
        { ExportFamily::Pictures, L"视频截图失败，请您联系客服处理！" },
        { ExportFamily::Gif, L"转换失败，请联系客服！" },
        { ExportFamily::ClipList, L"" },  // the row's skin note
    };
    for (const auto& [family, text] : unknown)
        EXPECT_EQ(FailureMessage(family, FailureCause::Unknown), text) << FamilyName(family);
    // Each cause reads differently, in every family.
    for (const auto& [family, text] : unknown) {
        std::set<std::wstring> seen { text };
        for (FailureCause cause : { FailureCause::NoRoom, FailureCause::FileTooLarge, FailureCause::NameRefused,
                                    FailureCause::FolderNotWritable, FailureCause::EncoderEnded })
            EXPECT_TRUE(seen.insert(FailureMessage(family, cause)).second) << FamilyName(family);
    }
}

// A full drive and the drive's largest file, met by the encoder of each family: the family says so
// at once (the output is never read back), shows no success, and leaves nothing in the folder.
TEST(ExportFailure, EveryFamilyNamesADriveFailureAtOnceAndLeavesNothing)
{
    Gdiplus::GdiplusStartupInput gdiplus;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &gdiplus, nullptr);
    int n = 0;
    for (const DriveFailure& failure : kDriveFailures) {
        for (const Family& family : kFamilies) {
            SCOPED_TRACE(testing::Message() << FamilyName(family.family) << ", " << failure.name);
            const std::wstring out = WideFolder() + L"failed out " + std::to_wstring(++n);
            std::filesystem::create_directories(Narrow(out));
            Export e(out);
            e.main.m_strEncoder = FailingEncoder(failure).c_str();
            MessageRecorder messages;
            OpensUnder opens(out);
            const Ended ended = family.run(e, messages, Fixture("in put.mp4"));
            EXPECT_FALSE(ended.succeeded);
            EXPECT_EQ(ended.told, FailureMessage(family.family, failure.cause));
            EXPECT_EQ(opens.Opened(), std::vector<std::string>());
            EXPECT_EQ(FileNamesIn(out), std::vector<std::string>());
            EXPECT_TRUE(e.main.HistorySnapshot().empty());
        }
    }
    // Nor in the work folders: the session keeps only its own (empty) folders until it quits.
    std::error_code none;
    for (const auto& file : std::filesystem::recursive_directory_iterator(Folder() + "data", none))
        if (!file.is_directory())
            ADD_FAILURE() << "left behind: " << file.path();
    Gdiplus::GdiplusShutdown(token);
}

// A cut of the 4:3, 25 fps `source` (width x height) from `start` to `end` seconds, its crop
// rectangle untouched, whose re-encodes die and whose copies note themselves in `copies`.
void AskDyingCut(Export& e, const std::string& copies, const std::wstring& source, const wchar_t* width,
                 const wchar_t* height, double start, double end)
{
    e.main.m_strEncoder = DyingReencoder(copies).c_str();
    e.main.m_cutPage.m_strCutFile = source;
    LoadCutSource(e.main, width, height);
    e.view.SetCutRange(start, end);
}

// The encoder's last lines echo its inputs' names, its output's path and the metadata tags it
// copies. A source named with an error text, tagged with every text the failure table reads, and
// exported into a folder named with another, is exported whole by every family.
TEST(ExportFailure, ErrorTextsInNamesFoldersAndTagsNeverFailAnExport)
{
    const char* const texts[] = { "No space left on device", "Disk quota exceeded", "File too large",
                                  "Invalid argument", "Invalid or incomplete multibyte or wide character",
                                  "Operation not permitted", "Permission denied", "Read-only file system",
                                  "No such file or directory", "Not a directory", "Input/output error" };
    const std::string source = Folder() + "No space left on device.mkv";
    std::string tags;
    for (size_t i = 0; i < std::size(texts); ++i)
        tags += " -metadata " + std::string(i == 0 ? "title" : "note" + std::to_string(i)) + "=" + ShellQuoted(texts[i]);
    ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -i " + ShellQuoted(Narrow(Fixture("in put.mp4"))) + " -c copy"
                      + tags + " " + ShellQuoted(source)));
    Gdiplus::GdiplusStartupInput gdiplus;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &gdiplus, nullptr);
    int n = 0;
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(FamilyName(family.family));
        const std::wstring out = WideFolder() + L"tagged " + std::to_wstring(++n) + L"/File too large";
        std::filesystem::create_directories(Narrow(out));
        Export e(out);
        MessageRecorder messages;
        const Ended ended = family.run(e, messages, Wide(source));
        EXPECT_TRUE(ended.succeeded) << Narrow(ended.told);
        EXPECT_FALSE(FileNamesIn(out).empty());
    }
    Gdiplus::GdiplusShutdown(token);
}

// A cut whose re-encode dies before any progress: a copy of the range stands in only where a copy
// is the file asked for. A crop, burnt-in subtitles or muting fail the cut instead, leaving nothing.
TEST(ExportFailure, ACutIsCopiedInsteadOnlyWhereACopyIsWhatWasAsked)
{
    struct Case {
        const char* name;
        std::function<void(Export&)> ask;
        bool copied;
    };
    const Case cases[] = {
        { "the range alone", [](Export&) {}, true },
        { "cropped",
          [](Export& e) {
              e.view.fields[L"Xwidth"] = L"40";
              e.view.fields[L"cut_width"] = L"200";
          },
          false },
        { "subtitles burnt in",
          [](Export& e) {
              e.main.m_cutPage.m_strCutFile = Fixture("[a] b'c.mkv");
              e.main.m_cutPage.m_bCutInfo1 = 1;
          },
          false },
        { "muted", [](Export& e) { e.view.sliders[L"SoundSlider"] = 0; }, false },
        { "another size", [](Export& e) {
              e.main.m_exportInfo.width = L"160";
              e.main.m_exportInfo.height = L"120";
          }, false },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring out = WideFolder() + L"dying out " + std::to_wstring(++n);
        std::filesystem::create_directories(Narrow(out));
        const std::string copies = Folder() + "copies " + std::to_string(n);
        Export e(out);
        AskDyingCut(e, copies, Fixture("in put.mp4"), L"320", L"240", 0.0, 2.0);
        c.ask(e);
        MessageRecorder messages;
        const ExportOutcome outcome = e.main.FinishPageExport(e.main.ExportCut(e.Input()));
        EXPECT_EQ(LineCount(copies), c.copied ? 1 : 0);
        if (c.copied) {
            EXPECT_EQ(outcome, ExportOutcome::Succeeded);
            EXPECT_EQ(FileNamesIn(out), std::vector<std::string>({ "out.mp4" }));
            EXPECT_EQ(Probe(out + L"/out.mp4").width, 320);
            continue;
        }
        EXPECT_EQ(outcome, ExportOutcome::Failed);
        EXPECT_EQ(messages.Messages(), std::vector<std::wstring>({ FailureMessage(ExportFamily::Cut, kKilled) }));
        EXPECT_EQ(FileNamesIn(out), std::vector<std::string>());
        EXPECT_TRUE(e.main.HistorySnapshot().empty());
    }
}

// A cut of a recording paused for 9.5 s (its clock runs on through the pause), whose re-encode
// dies: a copy of the range stands in only where it holds the range with the picture and the sound
// the re-encode would have had. A range that starts in the pause has no key frame and no sound
// there to copy, and a copy of the MPEG-TS seeks by its clock and may start its picture after the
// range's start: the cut fails, and nothing is left.
TEST(ExportFailure, ACopyOfARangeThatStartsInAPauseIsNoCut)
{
    const std::wstring source = PausedFor9Seconds();
    ASSERT_FALSE(source.empty());
    struct Case {
        double start, end;
        bool copied;
    } cases[] = { { 1, 3, true }, { 6, 16, false }, { 5, 9, false }, { 14, 16, false } };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        const std::wstring out = WideFolder() + L"paused out " + std::to_wstring(++n);
        std::filesystem::create_directories(Narrow(out));
        const std::string copies = Folder() + "paused copies " + std::to_string(n);
        Export e(out);
        AskDyingCut(e, copies, source, L"160", L"120", c.start, c.end);
        MessageRecorder messages;
        const ExportOutcome outcome = e.main.FinishPageExport(e.main.ExportCut(e.Input()));
        EXPECT_EQ(LineCount(copies), 1);
        if (c.copied) {
            EXPECT_EQ(outcome, ExportOutcome::Succeeded);
            const OutputInfo info = Probe(out + L"/out.mp4");
            EXPECT_GE(info.videoSeconds, c.end - c.start - 0.1);
            EXPECT_GE(info.audioSeconds, c.end - c.start - 0.1);
            continue;
        }
        EXPECT_EQ(outcome, ExportOutcome::Failed);
        EXPECT_EQ(messages.Messages(), std::vector<std::wstring>({ FailureMessage(ExportFamily::Cut, kKilled) }));
        EXPECT_EQ(FileNamesIn(out), std::vector<std::string>());
    }
}

// A drive that reads back slowly (an FLV, which has no index, on a USB stick): every packet a
// judge reads moves the judge's clock on by a step, so a judge takes the time the steps add up to,
// however busy the machine.
class SlowDrive {
public:
    SlowDrive()
    {
        MediaProbe::SetReadHookForTesting([this] {
            ++m_reads;
            m_elapsed += m_step.load();
        });
        SetJudgeClockForTesting([this] { return m_start + std::chrono::microseconds(m_elapsed.load()); });
    }
    ~SlowDrive()
    {
        MediaProbe::SetReadHookForTesting(nullptr);
        SetJudgeClockForTesting(nullptr);
    }
    // Each read from here on takes `step`; the reads counted so far.
    long long Slow(std::chrono::microseconds step)
    {
        m_step = step.count();
        return m_reads.exchange(0);
    }

private:
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::atomic<long long> m_step { 0 }, m_elapsed { 0 }, m_reads { 0 };
};

// A judge reads for as long as a whole file on such a drive needs (its limit) and fails a file it
// saw cut short. One that runs out of time keeps the file only on what it could see in time: the
// encoder's account of the file (how far it got against the length asked, the bytes it wrote
// against the file's size) and the container's head and index.
TEST(ExportFailure, AJudgeFailsOnlyWhatItSawAndKeepsAFileItCouldNotReadInTime)
{
    ExpectedOutput whole;
    whole.seconds = 4;  // "in put.mp4" holds 4 s
    whole.frameRate = 25;
    ExpectedOutput longer = whole;
    longer.seconds = 8;  // held against 8 s, the file is cut short
    const std::wstring file = Fixture("in put.mp4");
    const long long bytes = static_cast<long long>(std::filesystem::file_size(Narrow(file)));
    const EncoderAccount saidWhole { 4.0, bytes };
    const EncoderAccount saidMore { 4.0, bytes + 4096 };  // the drive lost the end it wrote
    SlowDrive drive;
    ASSERT_TRUE(OutputPlaysAsExpected(file, whole));
    const long long readsPerJudge = drive.Slow(std::chrono::microseconds(0));
    ASSERT_GT(readsPerJudge, 0);
    struct Case { const char* name; std::chrono::seconds reading; const ExpectedOutput& expected; EncoderAccount account; bool kept; };
    const Case cases[] = {
        { "whole, read back in 10 s", std::chrono::seconds(10), whole, saidWhole, true },
        { "cut short, read back in 10 s", std::chrono::seconds(10), longer, {}, false },  // seen
        { "whole, read back in 10 min", std::chrono::seconds(600), whole, saidWhole, true },
        { "cut short, read back in 10 min, nothing said", std::chrono::seconds(600), longer, {}, true },  // never seen
        { "cut short, read back in 10 min, its encoder got to 4 s of 8", std::chrono::seconds(600), longer, saidWhole, false },
        { "whole, its encoder wrote more than it holds", std::chrono::seconds(600), whole, saidMore, false },
        { "whole, its encoder wrote more than it holds, read in time", std::chrono::seconds(10), whole, saidMore, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.Slow(std::chrono::duration_cast<std::chrono::microseconds>(c.reading) / readsPerJudge);
        EXPECT_EQ(OutputPlaysAsExpected(file, c.expected, c.account), c.kept);
    }
}

// A cut's stream copy stands in for its re-encode only with each stream the re-encode would have had,
// for as long as the source has it in the range (here 2 to 8 s): a picture whole with its sound short
// or missing is another file, also where the source's sound starts late in the range.
TEST(CopyHoldsTheRange, EachStreamForAsLongAsTheSourceHasItInTheRange)
{
    const auto ends = [](double pictureStart, double picture, double soundStart, double sound) {
        StreamEnds e;
        e.pictureStart = pictureStart;
        e.picture = picture;
        e.soundStart = soundStart;
        e.sound = sound;
        return e;
    };
    const StreamEnds both = ends(0, 10, 0, 10), lateSound = ends(0, 10, 4, 10), silent = ends(0, 10, -1, -1);
    struct Case { const char* name; StreamEnds source, copy; bool holds; };
    const Case cases[] = {
        { "both whole, from the key frame before", both, ends(0, 6.4, 0, 6.4), true },
        { "the picture short", both, ends(0, 5, 0, 6), false },
        { "the sound short", both, ends(0, 6, 0, 3), false },
        { "the sound missing", both, ends(0, 6, -1, -1), false },
        { "late sound, held from where it starts", lateSound, ends(0, 6, 2, 6), true },
        { "late sound, short", lateSound, ends(0, 6, 2, 4), false },
        { "late sound, missing", lateSound, ends(0, 6, -1, -1), false },
        { "a silent source", silent, ends(0, 6, -1, -1), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CopyHoldsTheRange(c.copy, c.source, 2, 6, 25), c.holds) << c.name;
}

// The copy is read on the judge's clock: a copy its judge could not read whole in time does not
// stand in for the re-encode that died, and the cut says how that ended.
TEST(ExportFailure, ACopyNotSeenWholeInTheJudgesTimeIsNoCut)
{
    SlowDrive drive;
    drive.Slow(std::chrono::seconds(31));
    const std::wstring out = WideFolder() + L"slow copy out";
    std::filesystem::create_directories(Narrow(out));
    const std::string copies = Folder() + "slow copies";
    Export e(out);
    AskDyingCut(e, copies, Fixture("in put.mp4"), L"320", L"240", 0.0, 2.0);
    MessageRecorder messages;
    EXPECT_EQ(e.main.FinishPageExport(e.main.ExportCut(e.Input())), ExportOutcome::Failed);
    EXPECT_EQ(LineCount(copies), 1);
    EXPECT_EQ(messages.Messages(), std::vector<std::wstring>({ FailureMessage(ExportFamily::Cut, kKilled) }));
    EXPECT_EQ(FileNamesIn(out), std::vector<std::string>());
}

// A GIF and a picture are judged by their head and their end, never by reading their frames
// through; one without its end mark is no whole file.
TEST(ExportFailure, AGifOrAPictureIsJudgedByItsHeadAndItsEndWithoutReadingItThrough)
{
    ExpectedOutput picture;
    picture.readThrough = false;
    for (const char* name : { "whole.gif", "whole.png" }) {
        SCOPED_TRACE(name);
        const std::string whole = Folder() + name;
        ASSERT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 2 -update 1 " + ShellQuoted(whole)));
        SlowDrive drive;
        EXPECT_TRUE(OutputPlaysAsExpected(Wide(whole), picture));
        EXPECT_EQ(drive.Slow(std::chrono::microseconds(0)), 0) << "its frames were read";
        const std::string cut = Folder() + "cut short " + name;
        std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(cut, std::filesystem::file_size(whole) - 1);
        EXPECT_FALSE(OutputPlaysAsExpected(Wide(cut), picture));
    }
    EXPECT_FALSE(OutputPlaysAsExpected(WideFolder() + L"no such.gif", picture));
}

// What an encoder that exits 0 leaves: its file as the real encoder wrote it; that file cut to 40 %
// of its bytes afterwards, as a drive that lost its end (the encoder's account is of the whole);
// without its index (an MP4's moov, a Matroska file's Cues renamed; a GIF's or a PNG's end mark
// dropped), or the file of an encoder that stopped after 0.3 s and said so.
enum class Left { Whole, CutShort, NoIndex, StoppedEarly };

const char* LeftName(Left left)
{
    const char* names[] = { "whole", "cut short", "without its index", "stopped early" };
    return names[static_cast<int>(left)];
}

std::wstring LeavingEncoder(Left left)
{
    const std::string path = Folder() + "leaving-encoder-" + std::to_string(static_cast<int>(left)) + ".sh";
    std::ofstream script(path);
    script << "#!/bin/sh\nfor last; do :; done\n";
    if (left == Left::StoppedEarly)  // -t 0.3 before the output
        script << "i=0; n=$#\nfor a; do\n  i=$((i+1)); [ $i -eq 1 ] && set --\n  [ $i -eq $n ] && set -- \"$@\" -t 0.3\n"
                  "  set -- \"$@\" \"$a\"\ndone\n";
    script << "ffmpeg \"$@\" || exit $?\n";
    if (left == Left::CutShort)
        script << "truncate -s $(($(stat -c %s \"$last\") * 2 / 5)) \"$last\"\n";
    if (left == Left::NoIndex)
        script << "case \"$last\" in\n"
                  "  *.gif) truncate -s -1 \"$last\" ;;\n"
                  "  *.png) truncate -s -12 \"$last\" ;;\n"
                  "  *.mkv) perl -0777 -pi -e 's/\\x1C\\x53\\xBB\\x6B(?!.*\\x1C\\x53\\xBB\\x6B)/\\x1C\\x53\\xBB\\x6C/s' \"$last\" ;;\n"
                  "  *.ts) ;;\n"
                  "  *) perl -0777 -pi -e 's/moov(?!.*moov)/free/s' \"$last\" ;;\n"
                  "esac\n";
    script.close();
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return Wide(path);
}

// Every family, the cut into MP4, MKV and FLV, over each file such an encoder leaves, with the judge
// reading at a normal pace and slowed past its limit (31 s a packet): done only over a whole file, and
// nothing left otherwise. A picture has no length: one its encoder stopped early is whole. A list row
// says it is judging while it is.
TEST(ExportFailure, EveryFamilyIsDoneOnlyOverAWholeFileWhateverTheReader)
{
    Gdiplus::GdiplusStartupInput gdiplus;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &gdiplus, nullptr);
    std::vector<std::pair<const Family*, const wchar_t*>> runs;
    for (const Family& family : kFamilies)
        runs.emplace_back(&family, L"mp4");
    runs.emplace_back(&kFamilies[0], L"mkv");
    runs.emplace_back(&kFamilies[0], L"flv");
    SlowDrive drive;
    int n = 0;
    for (const bool slowed : { false, true }) {
        drive.Slow(slowed ? std::chrono::microseconds(std::chrono::seconds(31)) : std::chrono::microseconds(0));
        for (const Left left : { Left::Whole, Left::CutShort, Left::NoIndex, Left::StoppedEarly }) {
            for (const auto& [family, format] : runs) {
                if (left == Left::NoIndex && std::wstring(format) == L"flv")
                    continue;  // an FLV keeps none
                SCOPED_TRACE(testing::Message() << FamilyName(family->family) << " into " << Narrow(format) << ", " << LeftName(left)
                                                << (slowed ? ", read slowly" : ""));
                const std::wstring out = WideFolder() + L"left out " + std::to_wstring(++n);
                std::filesystem::create_directories(Narrow(out));
                Export e(out);
                e.main.m_strEncoder = LeavingEncoder(left).c_str();
                e.main.m_exportInfo.format = format;
                MessageRecorder messages;
                const Ended ended = family->run(e, messages, Fixture("in put.mp4"));
                const bool whole = left == Left::Whole || (left == Left::StoppedEarly && family->family == ExportFamily::Pictures);
                EXPECT_EQ(ended.succeeded, whole) << Narrow(ended.told);
                EXPECT_EQ(FileNamesIn(out).empty(), !whole);
                if (family->family == ExportFamily::Gif || family->family == ExportFamily::ClipList) {
                    EXPECT_EQ(ended.rowText, kRowJudging);
                }
            }
        }
    }
    Gdiplus::GdiplusShutdown(token);
}

// An encoder that ends without finishing and names no cause (killed, crashed, or stopped by a
// signal it caught) is told as such in every family, with how it ended.
TEST(ExportFailure, AnEncoderThatEndedWithoutFinishingIsToldWithHowItEnded)
{
    Gdiplus::GdiplusStartupInput gdiplus;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &gdiplus, nullptr);
    struct Ending { const char* name; const char* script; RunFailure told; };
    const Ending endings[] = {
        { "killed", "kill -9 $$", kKilled },
        { "stopped by a signal it caught", "exit 255", { FailureCause::EncoderEnded, L"详细信息：编码器以退出状态 255 结束" } },
    };
    int n = 0;
    for (const Ending& ending : endings) {
        const std::string encoder = Folder() + "ending-encoder-" + std::to_string(&ending - endings) + ".sh";
        std::ofstream(encoder) << "#!/bin/sh\nfor last; do :; done\nprintf 'partial' > \"$last\"\n" << ending.script << "\n";
        std::filesystem::permissions(encoder, std::filesystem::perms::owner_all);
        for (const Family& family : kFamilies) {
            SCOPED_TRACE(testing::Message() << FamilyName(family.family) << ", " << ending.name);
            const std::wstring out = WideFolder() + L"ended out " + std::to_wstring(++n);
            std::filesystem::create_directories(Narrow(out));
            Export e(out);
            e.main.m_strEncoder = Wide(encoder).c_str();
            MessageRecorder messages;
            const Ended ended = family.run(e, messages, Fixture("in put.mp4"));
            EXPECT_FALSE(ended.succeeded);
            EXPECT_EQ(ended.told, FailureMessage(family.family, ending.told));
            EXPECT_EQ(FileNamesIn(out), std::vector<std::string>());
        }
    }
    Gdiplus::GdiplusShutdown(token);
}

}  // namespace exportfailure
