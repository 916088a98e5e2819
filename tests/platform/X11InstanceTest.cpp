// Two programs on one private Xvfb server, with and without a window manager: the second finds
// the first's window by class and title, tells it a message, sees it minimised and restores it,
// as a second start of the editor does with the first, and keeps the keyboard for the window it
// opens meanwhile; the first's overlay goes off the screen while it is minimised. Both sides are
// this program again.

#include "platform/WinBase.h"
#include "platform/WinUser.h"

#include <gtest/gtest.h>
// After gtest: X11's macros (None, Bool ...) would clash with its names.
#include "support/XvfbSession.h"
#include "support/FakeInput.h"
#include "support/X11Windows.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr wchar_t kClass[] = L"QuillInstanceWnd";
constexpr wchar_t kTitle[] = L"Tessaly instance";
constexpr char kRestoredTitle[] = "Tessaly instance restored";
constexpr char kSecondTitle[] = "second program";
constexpr char kOverlayTitle[] = "first overlay";
constexpr UINT kRunningMessage = 8885;

using xvfbtest::StackedAbove;

bool g_told = false;

LRESULT FirstProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kRunningMessage)
        g_told = true;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The first program: a visible window with an overlay over it that waits to be told, then
// minimises itself and waits to be restored from outside. Without a window manager it is busy, as
// an editor playing a clip may be, until the second program's window is up: the restore comes
// after that window took the keyboard. (A window manager gives the keyboard to a window it maps
// again, so there the second program waits for the restore before its window comes up, as the
// editor's second start does.) Restored, it says so in its title.
void BeFirst(bool windowManager)
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = FirstProc;
    wc.lpszClassName = kClass;
    RegisterClassEx(&wc);
    HWND hwnd = CreateWindowEx(0, kClass, kTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    HWND overlay = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClass, L"first overlay", WS_POPUP | WS_VISIBLE, 100,
                                  100, 100, 80, hwnd, nullptr, nullptr, nullptr);
    ASSERT_NE(overlay, nullptr);
    xvfbtest::FakeInput server;
    ASSERT_TRUE(server.Usable());
    ASSERT_TRUE(xvfbtest::PumpUntil([] { return g_told; })) << "message 8885 never came";
    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(hwnd));
    EXPECT_FALSE(IsWindowVisible(overlay)) << "the overlay stayed over what is below the minimised window";
    EXPECT_TRUE(xvfbtest::PumpUntil([&] { return !xvfbtest::FindShown(server.display, kOverlayTitle); }));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!windowManager && !xvfbtest::FindShown(server.display, kSecondTitle) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // busy: no message taken
    EXPECT_TRUE(xvfbtest::PumpUntil([&] { return !IsIconic(hwnd); })) << "never restored from outside";
    EXPECT_TRUE(IsWindowVisible(overlay)) << "the overlay did not come back with its window";
    SetWindowText(hwnd, L"Tessaly instance restored");
    EXPECT_TRUE(xvfbtest::PumpUntil([&] { return !IsWindow(hwnd) || xvfbtest::FindShown(server.display, "done") != 0; }));
    DestroyWindow(overlay);
    DestroyWindow(hwnd);
}

// The second program: what the editor's start-up does, twice over.
void BeSecond(bool windowManager)
{
    HWND first = nullptr;
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return (first = FindWindow(kClass, kTitle)) != nullptr; }))
        << "the first program's window was never found";
    EXPECT_EQ(FindWindow(kClass, L"Tessaly"), nullptr) << "another title is another window";
    EXPECT_EQ(FindWindow(L"OtherWnd", kTitle), nullptr);
    EXPECT_EQ(FindWindow(kClass, kTitle), first) << "the same handle each time";
    EXPECT_FALSE(IsIconic(first));
    EXPECT_FALSE(PostMessage(first, kRunningMessage, 1, 0)) << "parameters never travel to another program";
    EXPECT_FALSE(PostMessage(first, WM_CLOSE, 0, 0)) << "nor system messages";
    ShowWindow(first, SW_SHOWNA);
    EXPECT_TRUE(PostMessage(first, kRunningMessage, 0, 0));
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return IsIconic(first) != FALSE; })) << "the first never minimised";
    EXPECT_TRUE(ShowWindow(first, SW_RESTORE));
    if (windowManager) {
        EXPECT_TRUE(xvfbtest::PumpUntil([&] { return !IsIconic(first); }));
    }

    // As a second start goes on: its own window comes up on top and takes the keyboard, which the
    // first, restored, leaves with it.
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = L"SecondProgramWnd";
    RegisterClassEx(&wc);
    HWND mine = CreateWindowEx(0, L"SecondProgramWnd", L"second program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 120, 400, 300,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mine, nullptr);
    xvfbtest::FakeInput server;
    ASSERT_TRUE(server.Usable());
    ::Window mineId = 0;
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return (mineId = xvfbtest::FindShown(server.display, kSecondTitle)) != 0; }));
    EXPECT_TRUE(xvfbtest::PumpUntil([&] { return !IsIconic(first); }));
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return xvfbtest::FindShown(server.display, kRestoredTitle) != 0; }))
        << "the first never finished its restore";
    // Once the desktop is done, the window on top has the keyboard: the one this program opened,
    // where no window manager acts for the user. (A window manager may give it to the first,
    // which then comes up on top.)
    const ::Window firstId = xvfbtest::FindShown(server.display, kRestoredTitle);
    ::Window focus = 0;
    const bool onTop = xvfbtest::PumpUntil([&] {
        int revert = 0;
        XGetInputFocus(server.display, &focus, &revert);
        const bool ours = focus == mineId || (windowManager && focus == firstId);
        return ours && StackedAbove(server.display, focus, focus == mineId ? firstId : mineId);
    });
    EXPECT_TRUE(onTop) << std::hex << "the keyboard is with " << focus << ", the second program's window is " << mineId
                       << ", the first's " << firstId;
    if (!windowManager) {
        EXPECT_EQ(GetActiveWindow(), mine);
    }
    SetWindowText(mine, L"done");
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return xvfbtest::FindShown(server.display, "done") != 0; }));
    EXPECT_TRUE(xvfbtest::PumpUntil([&] { return FindWindow(kClass, L"Tessaly instance restored") == nullptr; }));
    DestroyWindow(mine);
}

class X11Instance : public testing::TestWithParam<bool> {};

TEST_P(X11Instance, ASecondProgramFindsTellsAndRestoresTheFirst)
{
    if (const char* side = std::getenv("QUILL_INSTANCE_SIDE")) {
        const bool windowManager = std::getenv("QUILL_INSTANCE_WM") != nullptr;
        std::string(side) == "first" ? BeFirst(windowManager) : BeSecond(windowManager);
        return;
    }
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(40, 400, "800x600x24");
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    if (GetParam() && !server.StartWindowManager())
        GTEST_SKIP() << "openbox is not installed";
    const xvfbtest::TempHome home("quill-instance");
    ASSERT_TRUE(home.Made());
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + std::string(".")
        + testing::UnitTest::GetInstance()->current_test_info()->name();
    pid_t sides[2] {};
    const char* names[2] { "first", "second" };
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> env { std::string("QUILL_INSTANCE_SIDE=") + names[i], "QUILL_BACKEND=x11",
                                       "DISPLAY=" + server.Name(), "HOME=" + home.Path(), "TMPDIR=" + home.Path() };
        if (GetParam())
            env.push_back("QUILL_INSTANCE_WM=1");
        sides[i] = xvfbtest::Spawn({ "/proc/self/exe", "--gtest_filter=" + name }, env, false);
        ASSERT_GT(sides[i], 0);
    }
    for (int i = 0; i < 2; ++i) {
        int status = -1;
        waitpid(sides[i], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the " << names[i] << " side failed; status " << status;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, X11Instance, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "NoWindowManager"; });

}  // namespace
