// A modal popup on a private Xvfb server under openbox, its owner disabled as a modal loop leaves
// it, holds the keyboard focus and gets the keys typed next: also when it was made active before
// it was shown, and when the window manager moves the focus to the owner late, after the popup
// took it (its focus fallback when another of our windows went away, or a click on the owner's
// frame). The window side runs in a child process (this program again); a watcher thread there
// moves the focus over its own connection, as the window manager does.

#include "platform/WinUser.h"

#include <gtest/gtest.h>
// After gtest: X11's macros (None, Bool ...) would clash with its names.
#include "support/XvfbSession.h"
#include "support/FakeInput.h"
#include "support/X11Windows.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::atomic<bool> g_escapeReached { false };

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE && GetWindowLongPtr(hwnd, GWLP_USERDATA) == 1)
        g_escapeReached = true;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

using xvfbtest::Await;
using xvfbtest::FindShown;
using xvfbtest::FocusOf;

struct Seen {
    bool found = false, popupFocused = false, tookItBack = true;
};

// Waits until the popup holds the focus, gives it to the owner as the window manager would when
// asked to, waits for the popup to take it back, then types Escape.
void Watch(bool moveToOwner, Seen& seen)
{
    xvfbtest::FakeInput input;
    Display* display = input.display;
    if (!input.Usable())
        return;
    ::Window owner = 0, popup = 0;
    seen.found = Await([&] { return (owner = FindShown(display, "modal owner")) && (popup = FindShown(display, "modal popup")); });
    if (!seen.found)
        return;
    seen.popupFocused = Await([&] { return FocusOf(display) == popup; });
    if (seen.popupFocused && moveToOwner) {
        XSetInputFocus(display, owner, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        seen.tookItBack = Await([&] { return FocusOf(display) == popup; });
    }
    input.Type("Escape");
}

HWND MakeWindow(const wchar_t* title, DWORD style, DWORD exStyle, RECT box, HWND owner)
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"ModalFocusWnd";
    RegisterClassEx(&wc);  // fails, harmlessly, the second time
    return CreateWindowEx(exStyle, L"ModalFocusWnd", title, style, box.left, box.top, box.right - box.left,
                          box.bottom - box.top, owner, nullptr, nullptr, nullptr);
}

struct FocusCase {
    const char* name;
    bool activatedWhileHidden;
    bool focusMovedToOwner;
};

void ShowModalPopup(const FocusCase& c)
{
    HWND owner = MakeWindow(L"modal owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, { 100, 100, 700, 500 }, nullptr);
    ASSERT_NE(owner, nullptr);
    SetActiveWindow(owner);
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return GetActiveWindow() == owner; }));
    // A window manager that is still starting (building its font cache on a loaded machine) maps
    // the owner late: the popup comes up over a window on screen, as the program's boxes do.
    xvfbtest::FakeInput server;
    ASSERT_TRUE(server.Usable());
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return FindShown(server.display, "modal owner") != 0; }, 120000));
    // As the program's own message box comes up: an owned popup, active, its owner disabled.
    HWND popup = MakeWindow(L"modal popup", WS_POPUP, WS_EX_TOOLWINDOW, { 250, 200, 550, 380 }, owner);
    ASSERT_NE(popup, nullptr);
    SetWindowLongPtr(popup, GWLP_USERDATA, 1);
    if (c.activatedWhileHidden)
        SetFocus(popup);  // as a window that takes the focus while it is being made
    ShowWindow(popup, SW_SHOWNORMAL);
    EnableWindow(owner, FALSE);
    Seen seen;
    std::thread watcher([&] { Watch(c.focusMovedToOwner, seen); });
    const bool reached = xvfbtest::PumpUntil([] { return g_escapeReached.load(); }, 60000);
    watcher.join();
    ASSERT_TRUE(seen.found) << "the windows never came up";
    EXPECT_TRUE(seen.popupFocused) << "the popup never held the focus";
    EXPECT_TRUE(seen.tookItBack) << "the popup left the focus with its disabled owner";
    EXPECT_TRUE(reached) << "Escape never reached the popup";
    EXPECT_EQ(GetActiveWindow(), popup);
    EnableWindow(owner, TRUE);
    DestroyWindow(popup);
    DestroyWindow(owner);
}

}  // namespace

class X11ModalFocus : public testing::TestWithParam<FocusCase> {};

TEST_P(X11ModalFocus, PopupHoldsTheKeyboardUnderOpenbox)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        ShowModalPopup(GetParam());
        return;
    }
    xvfbtest::RunWindowSide(xvfbtest::WindowSide(true));
}

INSTANTIATE_TEST_SUITE_P(Windows, X11ModalFocus,
                         testing::Values(FocusCase { "Shown", false, false },
                                         FocusCase { "ActivatedWhileHidden", true, false },
                                         FocusCase { "FocusMovedToTheDisabledOwner", false, true }),
                         [](const testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.name); });
