// How every export job ends when it does not end well: killed (SIGKILL) at any moment of its
// encoder run, or given a folder it cannot write; and that every job ends well on the drives people
// export to besides the desktop (exFAT, FAT), and with the longest names a row takes from its
// source. Each family runs for real on tiny fixtures; a killed one runs in a child process of the
// test, which the test kills.
#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "DriveImage.h"
#include "MediaTestSupport.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/MergeExport.h"
#include "media/OutputClaim.h"
#include "media/ScreenshotStrip.h"
#include "media/WorkFiles.h"
#include "platform/GdiPlus.h"
#include "support/SpawnSelf.h"

using namespace mediatest;

namespace {

namespace fs = std::filesystem;

// What a job reads besides its page: made by the test process, so a child never makes fixtures.
struct JobSources {
    std::wstring clip;       // 40 s 160x120 with sound
    std::wstring appFolder;  // holds TempMerge and the silence the merge and clip stages use
    std::wstring cover;      // a picture for the clip list's cover
    int screenshotRows = 400;  // more than a kill a moment into the export could see taken
};

class OneRowMergeList : public MergeListView {
public:
    explicit OneRowMergeList(std::wstring clip) : m_clip(std::move(clip)) {}
    int RowCount() const override { return 2; }
    SkinUI::CUIString RowPath(int) const override { return m_clip.c_str(); }
    SkinUI::CUIString RowDuration(int) const override { return L"40000"; }
    SkinUI::CUIString RowResolution(int) const override { return L"160x120"; }
    bool RowIsMute(int) const override { return false; }
    SkinUI::CUIString ConvertedPath(int row) const override
    {
        std::lock_guard guard(m_lock);
        return m_converted[row].c_str();
    }
    void SetConvertedPath(int row, const SkinUI::CUIString& path) override
    {
        std::lock_guard guard(m_lock);
        m_converted[row] = path.GetData();
    }

private:
    std::wstring m_clip;
    mutable std::mutex m_lock;
    std::wstring m_converted[2];
};

class TimesList : public ScreenshotListView {
public:
    explicit TimesList(int rows) : m_rows(rows) {}
    void AddThumbnailRow(const std::stop_token&, const std::wstring&, const std::wstring&, int, bool) override {}
    int RowCount() const override { return m_rows; }
    std::wstring RowTime(int row) const override { return std::to_wstring(row % 40) + L".00"; }
    void SetButtonEnabled(const std::stop_token&, const wchar_t*, bool) override {}

private:
    int m_rows;
};

// One export of the family into `folder` through `encoder`, to its end; true when it succeeded.
using JobRun = std::function<bool(CMainWnd&, const JobSources&, const std::wstring& folder)>;

struct Family {
    const char* name;
    JobRun run;
};

void Prepare(CMainWnd& main, FakePageView& view, const JobSources& sources, const std::wstring& folder)
{
    main.m_pPageView = &view;
    main.m_strAppFolder = sources.appFolder;
    main.m_strDataFolder = sources.appFolder;
    main.m_exportInfo.folder = folder.c_str();
    main.m_exportInfo.name = L"out";
    main.m_exportInfo.format = L"mp4";
}

const std::vector<Family>& Families()
{
    static const std::vector<Family> families = {
        { "cut", [](CMainWnd& main, const JobSources& s, const std::wstring& folder) {
             FakePageView view;
             Prepare(main, view, s, folder);
             main.m_cutPage.m_strCutFile = s.clip;
             main.m_cutPage.m_strCutWidth = L"160";
             main.m_cutPage.m_strCutHeight = L"120";
             main.m_cutPage.m_strCutAspect = L"1.333333";
             main.m_cutPage.m_strCutInfo = L"10";
             main.m_cutPage.overlays.m_strCutViewWidth = L"400";
             main.m_cutPage.overlays.m_strCutViewHeight = L"300";
             view.SetCutRange(0.0, 40.0);
             return main.ExportCut(main.TakeJobInput(main.m_exportInfo)).outcome == ExportOutcome::Succeeded;
         } },
        { "split", [](CMainWnd& main, const JobSources& s, const std::wstring& folder) {
             FakePageView view;
             Prepare(main, view, s, folder);
             main.m_splitPage.m_strSplitFile = s.clip;
             main.m_splitPage.m_nSplitDuration = std::chrono::milliseconds(40000);
             main.m_splitPage.m_strSplitInfo = L"10";
             view.splitTasks = { { L"2-2", L"part" } };
             return main.ExportSplit(main.TakeJobInput(main.m_exportInfo)).outcome == ExportOutcome::Succeeded;
         } },
        { "gif", [](CMainWnd& main, const JobSources& s, const std::wstring& folder) {
             FakePageView view;
             FakeGifRow row;
             Prepare(main, view, s, folder);
             view.gifRows = { { L"Gif1", &row } };
             GifListItem item;
             item.filePath = s.clip.c_str();
             item.outputName = Wide(fs::path(Narrow(s.clip)).stem().string()).c_str();  // as a row names it
             item.frameRate = L"10";
             item.rowName = L"Gif1";
             item.duration = L"40000";
             main.AddGifToQueue(item);
             main.m_bGifRunning = 1;  // as the launcher does
             return main.ExportGif(main.TakeJobInput(main.m_exportInfo)) == ExportOutcome::Succeeded;
         } },
        { "adjust", [](CMainWnd& main, const JobSources& s, const std::wstring& folder) {
             FakePageView view;
             Prepare(main, view, s, folder);
             view.fields = { { L"Comspin", L"90°" }, { L"VideoAcpect", L"原始" }, { L"Speed", L"1.0x" } };
             view.options.insert(L"Spin");
             main.m_adjustPage.m_strAdjustSourcePath = s.clip;
             main.m_adjustPage.m_nAdjustDuration = std::chrono::milliseconds(40000);
             return main.ExportAdjusted(main.TakeJobInput(main.m_exportInfo)).outcome == ExportOutcome::Succeeded;
         } },
        { "merge", [](CMainWnd& main, const JobSources& s, const std::wstring& folder) {
             FakePageView view;
             OneRowMergeList list(s.clip);
             Prepare(main, view, s, folder);
             main.m_mergePage.m_pMergeList = &list;
             main.m_mergePage.m_mergeSettings.folder = folder.c_str();
             main.m_mergePage.m_mergeSettings.name = L"merged";
             main.m_mergePage.m_mergeSettings.format = L"mp4";
             return main.ExportMerged(main.TakeJobInput(main.m_mergePage.m_mergeSettings)).outcome == ExportOutcome::Succeeded;
         } },
        { "clip list", [](CMainWnd& main, const JobSources& s, const std::wstring& folder) {
             FakePageView view;
             FakeClipRow row(L"160x120", false);
             Prepare(main, view, s, folder);
             ClipExportEntry entry;
             entry.kind = kClipCover;
             entry.clipPath = s.clip;
             entry.durationMsText = L"40000";
             entry.frameRate = L"10";
             entry.coverDuration = std::chrono::milliseconds(1000);
             entry.coverPicture = s.cover;
             entry.row = &row;
             main.QueueClipExport(entry);
             main.m_bClipRunning = 1;  // as the launcher does
             main.ExportClipList(0, main.TakeJobInput(main.m_exportInfo));
             return row.succeeded;
         } },
        { "screenshots", [](CMainWnd& main, const JobSources& s, const std::wstring& folder) {
             FakePageView view;
             TimesList list(s.screenshotRows);
             Prepare(main, view, s, folder);
             main.m_pScreenshotList = &list;
             main.m_shotPage.m_strScreenshotSource = s.clip;
             main.m_shotPage.m_strScreenshotWidth = L"160";
             main.m_shotPage.m_strScreenshotHeight = L"120";
             view.fields[L"PicScaling"] = L"100%";
             Gdiplus::GdiplusStartupInput input;
             ULONG_PTR token = 0;
             Gdiplus::GdiplusStartup(&token, &input, nullptr);
             const bool done = main.ExportScreenshots(main.TakeJobInput(main.m_exportInfo)).outcome == ExportOutcome::Succeeded;
             Gdiplus::GdiplusShutdown(token);
             return done;
         } },
    };
    return families;
}

const Family* FamilyNamed(const std::string& name)
{
    for (const Family& family : Families())
        if (name == family.name)
            return &family;
    return nullptr;
}

// The real encoder at the clip's own pace; each run first adds a line to the count file.
std::wstring CountingEncoder(const std::string& count)
{
    const std::string path = count + ".sh";
    std::ofstream(path) << "#!/bin/sh\necho $$ >> '" << count << "'\nexec ffmpeg -re \"$@\"\n";
    fs::permissions(path, fs::perms::owner_all);
    return Wide(path);
}

JobSources MakeSources()
{
    JobSources sources;
    sources.clip = Fixture("long.mp4");
    sources.appFolder = WideFolder() + L"endings app/";
    fs::create_directories(Narrow(sources.appFolder + L"TempMerge"));
    EXPECT_TRUE(ShipSilentTrack(sources.appFolder));
    sources.cover = sources.appFolder + L"cover.png";
    EXPECT_TRUE(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:size=160x120 -frames:v 1 '"
                      + Narrow(sources.cover) + "'"));
    return sources;
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code missing;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, missing))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Text(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool WaitFor(const std::function<bool()>& done, int seconds)
{
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
         std::chrono::steady_clock::now() < end;) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The folder's names once a drive mounted through FUSE has let go of the files removed while still
// open: it keeps each under a hidden name until the close reaches it, which comes a moment after the
// process that held the file has ended.
std::vector<std::string> SettledNames(const std::string& folder)
{
    WaitFor([&] {
        const std::vector<std::string> names = Names(folder);
        return std::none_of(names.begin(), names.end(), [](const std::string& name) { return name.starts_with(".fuse_hidden"); });
    }, 60);
    return Names(folder);
}

pid_t SpawnChild(const char* test, const std::vector<std::string>& env, const std::string& output)
{
    return testsupport::SpawnSelf(std::string("JobEndingsChild.") + test, env, output + ".err", output + ".out");
}

void KillAndReap(pid_t child)
{
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

// Whether every encoder the counting encoder lists (its lines are their process ids) has ended:
// gone, or a zombie, whose files are closed. A killed job's encoder dies of its parent's death a
// moment after the parent; until then a drive mounted through FUSE shows a file removed while open
// under a hidden name.
bool EncodersEnded(const std::string& count)
{
    std::ifstream file(count);
    for (std::string pid; std::getline(file, pid);) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        if (std::getline(stat, line) && line.substr(line.rfind(')') + 2, 1) != "Z")
            return false;
    }
    return true;
}

}  // namespace

// The child processes of the test below; each does nothing when run on its own. They never call
// Folder(): that would give them a temporary folder of their own.
TEST(JobEndingsChild, RunsTheJob)
{
    const char* family = std::getenv("QUILL_ENDINGS_FAMILY");
    if (!family)
        GTEST_SKIP() << "a child process of JobEndings.AKilledJobLeavesNoFileUnderItsNameAndTheNextStartClearsIt";
    MessageRecorder answers;
    CMainWnd main;
    main.m_strEncoder = Wide(std::getenv("QUILL_ENDINGS_ENCODER")).c_str();
    JobSources sources { Wide(std::getenv("QUILL_ENDINGS_CLIP")), Wide(std::getenv("QUILL_ENDINGS_APP")),
                         Wide(std::getenv("QUILL_ENDINGS_COVER")) };
    FamilyNamed(family)->run(main, sources, Wide(std::getenv("QUILL_ENDINGS_FOLDER")));
}

TEST(JobEndingsChild, HoldsAClaim)
{
    const char* wanted = std::getenv("QUILL_ENDINGS_CLAIM");
    if (!wanted)
        GTEST_SKIP() << "a child process of JobEndings.AKilledJobLeavesNoFileUnderItsNameAndTheNextStartClearsIt";
    OutputClaim claim;
    ASSERT_TRUE(claim.Claim(Wide(wanted)));
    std::ofstream(Narrow(claim.WorkingPath())) << "still being written";
    std::ofstream(std::string(wanted) + ".ready") << "claimed";
    for (;;)
        pause();  // an editor still at work, until the test ends it
}

namespace {

// Where a killed run and the living editor beside it keep their private work folders.
struct KillPlace {
    std::string base;  // HOME of the runs, and where they write their own files
    std::string temporary, work;
    std::vector<std::string> env;
};

KillPlace MakeKillPlace(const std::string& base, const JobSources& sources)
{
    KillPlace place { base, base + "tmp", base + "tmp/quillmoor-" + std::to_string(geteuid()), {} };
    fs::create_directories(place.temporary);
    place.env = {
        "TMPDIR=" + place.temporary, "HOME=" + base, "QUILL_ENDINGS_CLIP=" + Narrow(sources.clip),
        "QUILL_ENDINGS_APP=" + Narrow(sources.appFolder), "QUILL_ENDINGS_COVER=" + Narrow(sources.cover),
    };
    return place;
}

// The family's job, killed at a random moment of its encoder run into `folder`, beside a living
// editor holding a claim there: nothing stands under a name the user chose, the command it ran is
// on standard output whole, and the next start removes what the killed run was writing, but not
// what the living editor writes.
void ExpectKilledJobLeavesNothing(const Family& family, const KillPlace& place, const std::string& folder, std::mt19937& random)
{
    // The encoder's path goes into the command unquoted, as the program's own has no blanks.
    const std::string count = place.base + "encoder-" + std::to_string(&family - Families().data()) + ".count";
    fs::create_directories(folder);
    std::vector<std::string> env = place.env;
    env.push_back("QUILL_ENDINGS_CLAIM=" + folder + "/living.mp4");
    const pid_t living = SpawnChild("HoldsAClaim", env, place.base + family.name + " living");
    ASSERT_GT(living, 0);
    env.push_back("QUILL_ENDINGS_FAMILY=" + std::string(family.name));
    env.push_back("QUILL_ENDINGS_FOLDER=" + folder);
    const std::string encoder = Narrow(CountingEncoder(count));
    env.push_back("QUILL_ENDINGS_ENCODER=" + encoder);
    const std::string output = place.base + family.name + " job";
    const pid_t child = SpawnChild("RunsTheJob", env, output);
    ASSERT_GT(child, 0);

    const bool running = WaitFor([&] { return LineCount(count) > 0; }, 120);
    // The command line of the run reaches standard output as it starts, not when a buffer fills.
    const bool printed = WaitFor([&] { return Text(output + ".out").find(encoder) != std::string::npos; }, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1500)(random)));
    KillAndReap(child);
    ASSERT_TRUE(running) << "the job's encoder never ran:\n" << Text(output + ".err");
    ASSERT_TRUE(WaitFor([&] { return EncodersEnded(count); }, 60)) << "the killed job's encoder outlived it";
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder + "/living.mp4.ready"); }, 60)) << Text(place.base + family.name + " living.err");
    EXPECT_TRUE(printed) << "the encoder command was not on standard output when the job was killed";
    const std::string out = Text(output + ".out");
    const size_t line = out.find(encoder);
    EXPECT_NE(out.find('\n', line), std::string::npos) << "the command line was cut off:\n" << out;

    for (const std::string& name : Names(folder))
        EXPECT_TRUE(name[0] == '.' || name == "living.mp4.ready") << "a file stands under a name the user chose: " << name;
    // The next start.
    RemoveEndedSessionFolders({ Wide(place.work) });
    EXPECT_EQ(SettledNames(folder), (std::vector<std::string> { ".living.mp4.claim", ".living.part.mp4", "living.mp4.ready" }))
        << "the next start left the killed job's work, or took the living editor's";
    KillAndReap(living);
    RemoveEndedSessionFolders({ Wide(place.work) });
    EXPECT_EQ(SettledNames(folder), std::vector<std::string> { "living.mp4.ready" });
}

}  // namespace

// Each family's job is killed at a random moment of its encoder run, beside a living editor.
TEST(JobEndings, AKilledJobLeavesNoFileUnderItsNameAndTheNextStartClearsIt)
{
    const JobSources sources = MakeSources();
    const KillPlace place = MakeKillPlace(Folder() + "endings/", sources);
    std::mt19937 random(std::random_device {}());
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.name);
        ExpectKilledJobLeavesNothing(family, place, place.base + family.name + " out", random);
    }
    EXPECT_TRUE(Names(place.work).empty()) << "an ended run's folder stayed";
}

// Every family exports whole onto an exFAT drive (no links there, no rename that refuses to
// replace, names that ignore case), leaving nothing else, and a cut onto a FAT drive too; a cut
// killed on the exFAT drive leaves nothing under its name, and the next start clears what it was
// writing.
TEST(ExportDrives, EveryFamilyExportsWholeOntoExfatAndFat)
{
    JobSources sources = MakeSources();
    sources.screenshotRows = 3;
    std::mt19937 random(std::random_device {}());
    std::string missing;
    for (const DriveKind kind : { DriveKind::kExfat, DriveKind::kFat }) {
        SCOPED_TRACE(DriveKindName(kind));
        const MountedDrive drive(kind, std::string("jobs ") + DriveKindName(kind));
        if (!drive.Mounted()) {
            missing += drive.Why() + "; ";
            continue;
        }
        for (const Family& family : Families()) {
            if (kind == DriveKind::kFat && std::string(family.name) != "cut")
                continue;  // the drives differ in the claim's calls, which every family shares
            SCOPED_TRACE(family.name);
            const std::string folder = drive.Path() + "/" + family.name;
            MessageRecorder answers;
            CMainWnd main;
            main.m_strEncoder = L"ffmpeg.exe";
            EXPECT_TRUE(family.run(main, sources, Wide(folder)));
            const std::vector<std::string> names = Names(folder);
            EXPECT_FALSE(names.empty());
            for (const std::string& name : names) {
                EXPECT_NE(name[0], '.') << "a claim or a working file stayed behind";
                EXPECT_TRUE(Probe(Wide(folder + "/" + name)).opened) << name;
            }
        }
        if (kind != DriveKind::kExfat)
            continue;
        // The killed run's own files go beside the test's, in a folder without blanks: the counting
        // encoder's path goes into the command unquoted.
        const KillPlace place = MakeKillPlace(Folder() + "drive-endings/", sources);
        ExpectKilledJobLeavesNothing(*FamilyNamed("cut"), place, drive.Path() + "/killed", random);
    }
    if (!missing.empty())
        GTEST_SKIP() << "not every drive could be mounted: " << missing;
}

// A clip-list row and a GIF row name their outputs after the source: a source whose name is 250
// bytes (82 Chinese characters) exports whole under that name, on the desktop's folder and on an
// exFAT drive.
TEST(ExportDrives, RowsNamedAfterALongSourceExportWhole)
{
    JobSources sources = MakeSources();
    const std::string stem = Narrow(std::wstring(82, L'名'));
    ASSERT_EQ(stem.size() + 4, 250u);
    const std::string source = Folder() + "long source/" + stem + ".mp4";
    fs::create_directories(Folder() + "long source");
    fs::copy_file(Narrow(sources.clip), source);
    sources.clip = Wide(source);
    const MountedDrive drive(DriveKind::kExfat, "long names exFAT");
    std::vector<std::string> folders = { Folder() + "long names" };
    if (drive.Mounted())
        folders.push_back(drive.Path() + "/long names");
    for (const std::string& folder : folders) {
        for (const auto& [family, extension] : { std::pair { "gif", ".gif" }, std::pair { "clip list", ".mp4" } }) {
            SCOPED_TRACE(folder + " " + family);
            MessageRecorder answers;
            CMainWnd main;
            main.m_strEncoder = L"ffmpeg.exe";
            EXPECT_TRUE(FamilyNamed(family)->run(main, sources, Wide(folder)));
            EXPECT_TRUE(Probe(Wide(folder + "/" + stem + extension)).opened);
        }
        EXPECT_EQ(Names(folder), (std::vector<std::string> { stem + ".gif", stem + ".mp4" }));
    }
    if (!drive.Mounted())
        GTEST_SKIP() << "exported on the desktop's folder only: " << drive.Why();
}

// A job told to write where it cannot fails at once, with the folder named, and no encoder runs:
// the export dialog is not the only way in (a row's start button, a folder removed since).
TEST(JobEndings, AJobIntoAFolderItCannotWriteStartsNoEncoder)
{
    const JobSources sources = MakeSources();
    const std::string base = Folder() + "unwritable/";
    fs::create_directories(base + "locked");
    std::ofstream(base + "a file") << "not a folder";
    fs::permissions(base + "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // A folder whose name holds a backslash, which the file functions would read as two.
    std::vector<std::string> folders = { base + "a file/out", base + "back\\slash" };
    if (access((base + "locked").c_str(), W_OK) != 0)  // the superuser writes into any folder
        folders.push_back(base + "locked");
    for (const std::string& folder : folders) {
        for (const Family& family : Families()) {
            SCOPED_TRACE(folder + " " + family.name);
            const std::string count = Folder() + "unwritable-encoder-" + std::to_string(&family - Families().data()) + ".count";
            fs::remove(count);
            MessageRecorder answers;
            CMainWnd main;
            main.m_strEncoder = CountingEncoder(count).c_str();
            EXPECT_FALSE(family.run(main, sources, Wide(folder)));
            EXPECT_EQ(LineCount(count), 0) << "an encoder ran before the folder was found unwritable";
            EXPECT_TRUE(Names(folder).empty());
        }
    }
    EXPECT_EQ(Names(base), (std::vector<std::string> { "a file", "locked" })) << "a folder or a file was made";
    fs::permissions(base + "locked", fs::perms::owner_all);
}
