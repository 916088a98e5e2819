#include "editor/mainwnd/MainWnd.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "EditorTestSupport.h"
#include "support/SpawnSelf.h"
#include "base/StringHelpers.h"
#include "editor/dialogs/VideoPup.h"
#include "editor/mainwnd/TextFile.h"

extern char** environ;

namespace {

// A main window object whose data folder is a fresh folder with its "Config" inside.
struct HistoryFixture {
    explicit HistoryFixture(const std::string& name)
        : folder(FreshFolder(name))
    {
        std::filesystem::create_directories(folder + "/Config");
        main.m_strDataFolder = AnsiToWide(folder) + L"/";
    }
    std::string File() const { return folder + "/Config/History.xml"; }

    std::string folder;
    CMainWnd main;
};

std::vector<HistoryRecord> Reloaded(const std::string& folder)
{
    CMainWnd again;
    again.m_strDataFolder = AnsiToWide(folder) + L"/";
    again.LoadHistory();
    return again.HistorySnapshot();
}

constexpr int kWriterEntries = 60;
// The writes are the window's workers; a loaded machine may keep them for a while.
constexpr int kWritesDoneMs = 60000;

// Runs this test again in a child process as the writer `tag`; its pid, or -1.
pid_t StartWriter(const std::string& tag, const std::string& folder)
{
    return testsupport::SpawnSelf("HistoryFile.TwoEditorsWritingAtOnceLoseNothing",
                                  { "QUILL_HISTORY_WRITER=" + tag, "QUILL_HISTORY_FOLDER=" + folder });
}

// The child's part: an editor recording its exports and picking output folders, as fast as it can.
void WriteAsEditor(const std::string& tag, const std::string& folder)
{
    CMainWnd main;
    main.m_strDataFolder = AnsiToWide(folder) + L"/";
    main.LoadHistory();
    const std::wstring settings = main.OutputFolderSettingsPath(), wideTag = AnsiToWide(tag);
    bool written = true;
    for (int i = 0; i < kWriterEntries; ++i) {
        main.RecordHistoryEntry(FormatWide(L"/v/%s-%d.mp4", wideTag.c_str(), i), FormatWide(L"/o/%s-%d.mp4", wideTag.c_str(), i));
        written = CVideoPup::SaveOutputFolder(settings, FormatWide(L"/out/%s-%d", wideTag.c_str(), i)) && written;
    }
    written = main.WaitForWorkers(kWritesDoneMs) && written;
    std::exit(written ? 0 : 3);
}

}  // namespace

// Two editors on one account: each change goes into what the file holds, so neither editor's
// exports are dropped by the other's writes, and the settings keep what else they hold.
TEST(HistoryFile, TwoEditorsWritingAtOnceLoseNothing)
{
    if (const char* tag = std::getenv("QUILL_HISTORY_WRITER"))
        WriteAsEditor(tag, std::getenv("QUILL_HISTORY_FOLDER"));
    HistoryFixture f("history-two-editors");
    const std::string settings = f.folder + "/Config/VideoConvert.xml";
    WriteFileText(settings, "<root><Keep me=\"1\"/><Element1 attribute1=\"/old\"/></root>");
    const pid_t writers[] = { StartWriter("a", f.folder), StartWriter("b", f.folder) };
    for (pid_t pid : writers) {
        ASSERT_GT(pid, 0);
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }

    const std::vector<HistoryRecord> back = Reloaded(f.folder);
    EXPECT_EQ(back.size(), 2u * kWriterEntries);
    for (const char* tag : { "a", "b" })
        for (int i = 0; i < kWriterEntries; ++i) {
            const std::wstring source = FormatWide(L"/v/%s-%d.mp4", AnsiToWide(tag).c_str(), i);
            EXPECT_EQ(std::count_if(back.begin(), back.end(), [&](const HistoryRecord& r) { return r.sourcePath == source; }), 1)
                << WideToUtf8(source);
        }
    const std::string kept = ReadFileText(settings);
    EXPECT_NE(kept.find("<Keep me=\"1\""), std::string::npos) << kept;
    const std::string last = std::to_string(kWriterEntries - 1) + "\"";
    const bool lastOfOne = kept.find("/out/a-" + last) != std::string::npos || kept.find("/out/b-" + last) != std::string::npos;
    EXPECT_TRUE(lastOfOne) << kept;
}

TEST(HistoryFile, ExportsComeBackNewestFirstWithAnyCharacters)
{
    HistoryFixture f("history-roundtrip");
    f.main.RecordHistoryEntry(L"/v/first clip.mp4", L"/out/first.gif");
    f.main.RecordHistoryEntry(L"/v/第二 ☃ 😀.mkv", L"/out/第二 ☃ 😀.mp4");
    ASSERT_TRUE(f.main.WaitForWorkers(kWritesDoneMs));
    const std::string text = ReadFileText(f.File());
    EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos);
    EXPECT_LT(text.find("root0"), text.find("root1"));
    EXPECT_LT(text.find("第二"), text.find("first clip"));  // the newer export is root0

    const std::vector<HistoryRecord> back = Reloaded(f.folder);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].sourcePath, L"/v/第二 ☃ 😀.mkv");
    EXPECT_EQ(back[0].outputName, L"第二 ☃ 😀.mp4");
    EXPECT_EQ(back[1].sourceName, L"first clip.mp4");
    EXPECT_EQ(back[1].outputPath, L"/out/first.gif");
    for (const auto& entry : std::filesystem::directory_iterator(f.folder + "/Config"))
        EXPECT_TRUE(entry.path().filename() == "History.xml" || entry.path().filename() == "History.xml.lock")
            << "no temporary file is left: " << entry.path();
}

// Entries recorded from several threads at once are all written, each once: writes never overlap
// (an overlapping one that read the file earlier and renamed its version later would drop what
// the other wrote), and at the end file and memory agree.
TEST(HistoryFile, EntriesFromSeveralThreadsAreAllKept)
{
    HistoryFixture f("history-threads");
    constexpr int kThreads = 8, kEach = 25;
    std::atomic<int> waiting { kThreads };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&f, &waiting, t] {
            for (--waiting; waiting > 0;)  // all start together, so that their writes meet
                std::this_thread::yield();
            for (int i = 0; i < kEach; ++i)
                f.main.RecordHistoryEntry(FormatWide(L"/v/t%d-%d.mp4", t, i), FormatWide(L"/o/t%d-%d.mp4", t, i));
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(f.main.WaitForWorkers(kWritesDoneMs));
    const std::vector<HistoryRecord> memory = f.main.HistorySnapshot();
    const std::vector<HistoryRecord> back = Reloaded(f.folder);
    ASSERT_EQ(back.size(), static_cast<size_t>(kThreads * kEach));
    ASSERT_EQ(memory.size(), back.size());
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i].sourcePath, memory[i].sourcePath) << "file and memory keep one order";
    for (int t = 0; t < kThreads; ++t) {  // each thread's entries: its later ones first
        std::vector<std::wstring> mine;
        for (const HistoryRecord& r : back)
            if (r.sourcePath.rfind(FormatWide(L"/v/t%d-", t), 0) == 0)
                mine.push_back(r.sourcePath);
        ASSERT_EQ(mine.size(), static_cast<size_t>(kEach));
        EXPECT_EQ(mine.front(), FormatWide(L"/v/t%d-%d.mp4", t, kEach - 1));
    }
}

// The other editor may hold the file for a while: an export recorded meanwhile is in the window's
// list at once, nothing waits for the file, and the file gets it once the other editor lets go.
TEST(HistoryFile, AnExportRecordedWhileTheFileIsHeldIsWrittenOnceItIsFree)
{
    HistoryFixture f("history-held");
    std::optional<ExclusiveFileLock> otherEditor(std::in_place, f.main.HistoryFilePath());
    ASSERT_TRUE(otherEditor->IsHeld());
    std::thread recording([&f] { f.main.RecordHistoryEntry(L"/v/held.mp4", L"/o/held.mp4"); });
    bool shown = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !shown && std::chrono::steady_clock::now() < until;) {
        const std::vector<HistoryRecord> list = f.main.HistorySnapshot();
        shown = !list.empty() && list.front().sourcePath == L"/v/held.mp4";
        std::this_thread::yield();
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(ReadFileText(f.File()).find("held.mp4"), std::string::npos) << "written under the other's lock";
    otherEditor.reset();
    recording.join();
    ASSERT_TRUE(f.main.WaitForWorkers(kWritesDoneMs));
    EXPECT_NE(ReadFileText(f.File()).find("/v/held.mp4"), std::string::npos);
}

TEST(HistoryFile, OlderGbkFileIsRead)
{
    HistoryFixture f("history-gbk");
    // "视频" in GBK: d3 ca c6 b5; written by an older version without a declaration.
    const std::string gbk = "\xca\xd3\xc6\xb5";
    WriteFileText(f.File(), "<root0><Element0 Data=\"2024-5-6\" /><Element1 oriFile=\"" + gbk
                                + ".mp4\" /><Element2 OutFile=\"b.gif\" /><Element3 OriPath=\"C:\\" + gbk
                                + ".mp4\" /><Element4 OutPath=\"D:\\b.gif\" /></root0>");
    f.main.LoadHistory();
    const std::vector<HistoryRecord> back = f.main.HistorySnapshot();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].date, L"2024-5-6");
    EXPECT_EQ(back[0].sourceName, L"视频.mp4");
    EXPECT_EQ(back[0].sourcePath, L"C:\\视频.mp4");
    EXPECT_EQ(back[0].outputPath, L"D:\\b.gif");
}

TEST(HistoryFile, ForeignNamesAndMissingPartsAreReadAsTheyStand)
{
    HistoryFixture f("history-foreign");
    WriteFileText(f.File(), "<root0><Element3 OriPath=\"/a.mp4\"/><Element9 OriPath=\"/x\"/></root0>"
                            "<whatever><Element0 Data=\"2025-1-2\"/><Element3/></whatever>");
    f.main.LoadHistory();
    const std::vector<HistoryRecord> back = f.main.HistorySnapshot();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].sourcePath, L"/a.mp4");
    EXPECT_EQ(back[1].date, L"2025-1-2");
    // A record never borrows another's fields: a missing attribute is empty.
    EXPECT_EQ(back[1].sourcePath, L"");
}

TEST(HistoryFile, CommentOnlyFileIsDeletedEmptyOrBrokenFileKept)
{
    struct Case { const char* name; const char* text; bool kept; };
    const Case cases[] = {
        { "comment only", "<!-- nothing here -->", false },
        { "empty", "", true },
        { "malformed", "<root0><Element0", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFixture f("history-odd");
        WriteFileText(f.File(), c.text);
        f.main.LoadHistory();
        EXPECT_TRUE(f.main.HistorySnapshot().empty());
        EXPECT_EQ(std::filesystem::exists(f.File()), c.kept);
    }
}

TEST(HistoryFile, EmptyHistorySavesAnEmptyFile)
{
    HistoryFixture f("history-empty");
    WriteFileText(f.File(), "old");
    EXPECT_TRUE(f.main.SaveHistory());
    EXPECT_TRUE(std::filesystem::exists(f.File()));
    EXPECT_EQ(ReadFileText(f.File()), "");
}

TEST(HistoryFile, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    const std::string folder = FreshFolder("history-fail");
    // A folder where the file should be: the rename over it fails.
    std::filesystem::create_directories(folder + "/History.xml/inside");
    EXPECT_FALSE(ReplaceFileContents(AnsiToWide(folder + "/History.xml"), "new"));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/History.xml/inside"));
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "the temporary file is removed";
    EXPECT_FALSE(ReplaceFileContents(AnsiToWide(folder + "/missing/History.xml"), "new"));
}

// "Clear" reaches the file without a quit (an editor ended without one brings nothing back), and
// takes only what that editor showed: an export the other editor recorded since stays.
TEST(HistoryFile, ClearIsWrittenAtOnceAndKeepsTheOtherEditorsNewExport)
{
    HistoryFixture f("history-clear");
    f.main.RecordHistoryEntry(L"/v/mine.mp4", L"/o/mine.mp4");
    ASSERT_TRUE(f.main.WaitForWorkers(kWritesDoneMs));
    CMainWnd other;
    other.m_strDataFolder = f.main.m_strDataFolder;
    other.LoadHistory();
    other.RecordHistoryEntry(L"/v/theirs.mp4", L"/o/theirs.mp4");
    ASSERT_TRUE(other.WaitForWorkers(kWritesDoneMs));
    ASSERT_EQ(other.HistorySnapshot().size(), 2u);

    f.main.ClearHistory();
    ASSERT_TRUE(f.main.WaitForWorkers(kWritesDoneMs));
    const std::vector<HistoryRecord> back = Reloaded(f.folder);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].sourcePath, L"/v/theirs.mp4");
    EXPECT_EQ(f.main.HistorySnapshot().size(), 1u) << "the window then shows what the file holds";
}
