// The editor's whole start-up as the program runs it, with the real skin archive: in a child
// process of its own (the start-up runs once per process), on the headless display, beside a
// window that stands for an editor already running. The child records what holds at each point of
// the start-up and quits itself once its window is ready, as a user closing it at once would.
#include "editor/app/MainThread.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EditorTestSupport.h"
#include "IncomingFilesFixture.h"
#include "base/StringHelpers.h"
#include "base/ThreadRegistry.h"
#include "editor/dialogs/MessageWnd.h"
#include "editor/dialogs/VideoPup.h"
#include "editor/mainwnd/MainWnd.h"
#include "media/MediaProbe.h"
#include "platform/Windows.h"
#include "platform/headless/HeadlessScreen.h"
#include "support/SpawnSelf.h"
#include "ui/core/WindowWnd.h"

namespace {

constexpr UINT kRunningEditorMessage = 8885;

std::vector<std::string> g_steps;
bool g_firstEditorTold = false;

// A hidden window of the editor's class and title: what a second start finds of the first. It is
// made as the main window is, so both share the one window class of that name.
class FirstEditor : public SkinUI::CWindowWnd {
public:
    const wchar_t* GetWindowClassName() const override { return L"Quillmoor"; }

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == kRunningEditorMessage)
            g_firstEditorTold = true;
        return CWindowWnd::HandleMessage(msg, wParam, lParam);
    }
};
FirstEditor* g_firstEditor = nullptr;

std::string Said(bool holds, const char* yes, const char* no)
{
    return holds ? yes : no;
}

std::string ClassAndTitle(HWND hwnd)
{
    wchar_t name[64] = {}, title[64] = {};
    ::GetClassName(hwnd, name, 64);
    ::GetWindowText(hwnd, title, 64);
    return WideToUtf8(name) + " \"" + WideToUtf8(title) + "\"";
}

void Watch(StartupPoint point)
{
    const bool choresRunning = ThreadRegistry::FindLoopProxy(1) != nullptr;
    if (point == StartupPoint::kWindowReady) {
        const bool firstShown = ::IsWindowVisible(g_firstEditor->GetHWND());
        g_steps.push_back("window ready: " + ClassAndTitle(MainWindowHandle) + ", "
                          + Said(firstShown, "first editor shown", "first editor hidden") + ", "
                          + Said(choresRunning, "chores thread running", "no chores thread"));
        ::PostMessage(MainWindowHandle, WM_CLOSE, 0, 0);  // the user closes it and confirms
        return;
    }
    g_steps.push_back("window ending: " + Said(::IsWindow(MainWindowHandle), "still there", "window gone") + ", "
                      + Said(g_firstEditorTold, "first editor told", "first editor not told") + ", "
                      + Said(choresRunning, "chores thread running", "chores thread halted"));
}

void RunStartupChild(const std::string& stepsPath)
{
    ASSERT_TRUE(platform::headless::Use());
    CMessageWnd::SetAnswerer([](const CMessageWnd&) { return 1; });
    g_firstEditor = new FirstEditor();  // lives as long as the process
    ASSERT_NE(g_firstEditor->Create(nullptr, L"Tessaly", WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200), nullptr);
    SetStartupWatcher(Watch);
    const int code = RunEditor(::GetModuleHandle(nullptr));
    g_steps.push_back("exit code " + std::to_string(code));
    std::ofstream steps(stepsPath);
    for (const std::string& step : g_steps)
        steps << step << "\n";
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// Waits for the child (started by this test) to end; one still there after `limit` is killed.
// True when it ended by itself, with its status in `status`.
bool EndsWithin(pid_t child, std::chrono::seconds limit, int& status)
{
    for (const auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
        if (waitpid(child, &status, WNOHANG) == child)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

}  // namespace

// The start-up finds the editor already running and brings it into view before its own window is
// made, runs the chores thread while its window lives, and halts it before the window object goes:
// a task still on its way to the chores thread never reaches a deleted window.
TEST(EditorStartup, FindsTheFirstEditorAndRunsTheChoresThreadOnlyWhileTheWindowLives)
{
    if (const char* steps = std::getenv("QUILL_STARTUP_STEPS")) {
        RunStartupChild(steps);
        std::exit(testing::Test::HasFailure() ? 2 : 0);
    }
    const std::string folder = FreshFolder("startup");
    const std::string steps = folder + "/steps.txt";
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    const pid_t child = testsupport::SpawnSelf(std::string(test.test_suite_name()) + "." + test.name(),
                                               { "QUILL_STARTUP_STEPS=" + steps, "HOME=" + folder, "TMPDIR=" + folder },
                                               folder + "/errors.txt");
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_TRUE(EndsWithin(child, std::chrono::seconds(120), status)) << "the editor did not end within 120 s of its start";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::vector<std::string> expected {
        "window ready: Quillmoor \"Tessaly\", first editor shown, chores thread running",
        "window ending: window gone, first editor told, chores thread halted",
        "exit code 0",
    };
    EXPECT_EQ(ReadLines(steps), expected);
}

namespace {

// The processes below `parent` (its children's children too) whose command is `command`.
std::vector<pid_t> DescendantsNamed(pid_t parent, const std::string& command)
{
    std::vector<pid_t> found, walk { parent };
    while (!walk.empty()) {
        const pid_t pid = walk.back();
        walk.pop_back();
        std::error_code ignored;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
            std::ifstream children(task.path() / "children");
            for (pid_t child = 0; children >> child;) {
                walk.push_back(child);
                std::string comm = ReadFileText("/proc/" + std::to_string(child) + "/comm");
                if (comm == command + "\n")
                    found.push_back(child);
            }
        }
    }
    return found;
}

// Running, and not a zombie waiting for whoever reaps orphans.
bool ProcessRuns(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id, name, state;
    return static_cast<bool>(stat >> id >> name >> state) && state != "Z";
}

// The child: a cut of a long clip, at the clip's own pace, started as soon as the window runs; the
// test sends the quit signal while it runs.
void RunCutUntilSignalled(const std::string& out)
{
    ASSERT_TRUE(platform::headless::Use());
    CMessageWnd::SetAnswerer([](const CMessageWnd&) { return 2; });
    CMainWnd::SetSettingsDialogHook([out](CMainWnd& main, const std::wstring&) {
        main.m_exportInfo.folder = AnsiToWide(out).c_str();
        main.m_exportInfo.name = L"cut";
        main.m_exportInfo.format = L"mp4";
        return CVideoPup::kExport;
    });
    SetStartupWatcher([](StartupPoint point) {
        if (point != StartupPoint::kWindowReady)
            return;
        CMainWnd& main = *MainWindowPointer;
        main.m_cutPage.m_strCutFile = AnsiToWide(std::getenv("QUILL_QUIT_CLIP"));
        const std::pair<const wchar_t*, const wchar_t*> range[] = {
            { L"startHour", L"00" }, { L"startMinute", L"00" }, { L"startsecound", L"00" }, { L"startmillsecond", L"000" },
            { L"OVertHour", L"00" }, { L"OVerMinute", L"00" }, { L"OVersecound", L"30" }, { L"OVermillsecond", L"000" },
        };
        for (const auto& [name, text] : range)
            main.GetPaintManager().FindControl(name)->SetText(text);
        main.PostUiTask([&main] { main.LaunchExport(L"CutVideo"); });
    });
    std::exit(RunEditor(::GetModuleHandle(nullptr)));
}

}  // namespace

// A quit signal during an export is a quit the user confirmed: the export stops and removes what it
// wrote, its encoder ends before the program does, the work folder goes, and the program exits
// with code 0.
TEST(EditorStartup, AQuitSignalDuringAnExportEndsItAndLeavesNothing)
{
    if (std::getenv("QUILL_QUIT_CLIP")) {
        RunCutUntilSignalled(std::getenv("QUILL_QUIT_OUT"));
        return;
    }
    const std::string folder = FreshFolder("quitsignal");
    const std::string out = folder + "/out", encoders = folder + "/encoders";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(encoders);
    // The encoder at the clip's own pace: the 30 s cut surely runs when the signal comes.
    std::ofstream(encoders + "/ffmpeg") << "#!/bin/sh\nexec /usr/bin/ffmpeg -re \"$@\"\n";
    std::filesystem::permissions(encoders + "/ffmpeg", std::filesystem::perms::owner_all);
    const std::wstring clip = incoming::MakeMedia("long quit.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -t 40"
                                                                    + incoming::kH264 + " -c:a aac");
    ASSERT_FALSE(clip.empty());
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    const pid_t child = testsupport::SpawnSelf(
        std::string(test.test_suite_name()) + "." + test.name(),
        { "QUILL_QUIT_CLIP=" + WideToUtf8(clip), "QUILL_QUIT_OUT=" + out, "HOME=" + folder, "TMPDIR=" + folder,
          "PATH=" + encoders + ":" + std::getenv("PATH") },
        folder + "/errors.txt");
    ASSERT_GT(child, 0);
    std::vector<pid_t> encoder;
    const auto until = [](int seconds) { return std::chrono::steady_clock::now() + std::chrono::seconds(seconds); };
    for (const auto end = until(120); encoder.empty() && std::chrono::steady_clock::now() < end;) {
        encoder = DescendantsNamed(child, "ffmpeg");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool exporting = !encoder.empty() && !std::filesystem::is_empty(out);
    kill(child, SIGTERM);
    int status = -1;
    const bool ended = EndsWithin(child, std::chrono::seconds(60), status);
    ASSERT_TRUE(exporting) << "the export never ran:\n" << ReadFileText(folder + "/errors.txt");
    ASSERT_TRUE(ended) << "the editor was still there 60 s after the signal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    for (pid_t left : encoder) {
        EXPECT_FALSE(ProcessRuns(left)) << "the encoder outlived the editor";
        if (ProcessRuns(left))
            kill(left, SIGKILL);  // started, through the editor, by this test
    }
    EXPECT_TRUE(std::filesystem::is_empty(out)) << "a partial output was left";
    // The child's temporary folder is a scratch folder the test environment made inside ours.
    const std::string work = "quillmoor-" + std::to_string(geteuid());
    int workFolders = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        workFolders += entry.path().filename() == work;
    EXPECT_EQ(workFolders, 0) << "the quit left its work folder";
}

namespace {

std::mutex g_stepsLock;  // the quit's steps come from the measuring worker and the main thread

void Step(const std::string& step)
{
    std::lock_guard guard(g_stepsLock);
    g_steps.push_back(step);
}

constexpr char kSlowFile[] = "/nowhere/a large recording.mkv";

// The child: a file given to the cut page is read as a large file on a slow drive is: its first
// read ends only when the editor stops; the user quits (and confirms) while it reads.
void RunQuitDuringASlowRead(const std::string& stepsPath)
{
    ASSERT_TRUE(platform::headless::Use());
    CMessageWnd::SetAnswerer([](const CMessageWnd& box) { return box.GetMessageText() == L"您确定" ? 1 : 2; });
    MediaProbe::SetOpenHookForTesting([](const std::string& path) {
        static std::atomic<bool> held { false };
        if (path != kSlowFile || held.exchange(true))
            return;
        ::PostMessage(MainWindowHandle, WM_CLOSE, 0, 0);  // the title bar's close
        while (MainWindowPointer->SleepUnlessClosing(60000)) {
        }
        Step("read stopped: " + Said(::IsWindowVisible(MainWindowHandle), "window still shown", "window gone"));
    });
    SetStartupWatcher([](StartupPoint point) {
        CMainWnd& main = *MainWindowPointer;
        if (point == StartupPoint::kWindowReady) {
            main.OpenFeaturePage(L"VideoCut");
            main.LoadCutPageFile(AnsiToWide(kSlowFile));
            return;
        }
        Step("window ending: " + Said(::IsWindow(MainWindowHandle), "still there", "window gone") + ", "
             + std::to_string(main.RunningWorkers()) + " worker(s) left");
    });
    const int code = RunEditor(::GetModuleHandle(nullptr));
    Step("exit code " + std::to_string(code));
    std::ofstream steps(stepsPath);
    for (const std::string& step : g_steps)
        steps << step << "\n";
}

}  // namespace

// A quit while a file still loads is answered at once: the window and everything of it leave the
// screen before the read is even asked to stop, the read then stops, and the program ends with no
// worker left.
TEST(EditorStartup, AQuitDuringASlowReadTakesTheWindowAwayFirstAndStopsTheRead)
{
    if (const char* steps = std::getenv("QUILL_SLOW_READ_STEPS")) {
        RunQuitDuringASlowRead(steps);
        std::exit(testing::Test::HasFailure() ? 2 : 0);
    }
    const std::string folder = FreshFolder("slowread");
    const std::string steps = folder + "/steps.txt";
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    const pid_t child = testsupport::SpawnSelf(std::string(test.test_suite_name()) + "." + test.name(),
                                               { "QUILL_SLOW_READ_STEPS=" + steps, "HOME=" + folder, "TMPDIR=" + folder },
                                               folder + "/errors.txt");
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_TRUE(EndsWithin(child, std::chrono::seconds(120), status))
        << "the editor was still there 120 s after its start:\n" << ReadFileText(folder + "/errors.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::vector<std::string> expected {
        "read stopped: window gone",
        "window ending: window gone, 0 worker(s) left",
        "exit code 0",
    };
    EXPECT_EQ(ReadLines(steps), expected);
}
