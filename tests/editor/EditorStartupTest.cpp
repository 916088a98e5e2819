// The editor's whole start-up as the program runs it, with the real skin archive: in a child
// process of its own (the start-up runs once per process), on the headless display, beside a
// window that stands for an editor already running. The child records what holds at each point of
// the start-up and quits itself once its window is ready, as a user closing it at once would.
#include "editor/app/MainThread.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "EditorTestSupport.h"
#include "base/StringHelpers.h"
#include "base/ThreadRegistry.h"
#include "editor/dialogs/MessageWnd.h"
#include "editor/mainwnd/MainWnd.h"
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
    bool ended = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !ended && std::chrono::steady_clock::now() < until;) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the editor did not end within 120 s of its start";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::vector<std::string> expected {
        "window ready: Quillmoor \"Tessaly\", first editor shown, chores thread running",
        "window ending: window gone, first editor told, chores thread halted",
        "exit code 0",
    };
    EXPECT_EQ(ReadLines(steps), expected);
}
