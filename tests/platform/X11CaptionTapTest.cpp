// A tap on the caption of a window that is not active, on a private Xvfb server under openbox: the
// press and its release reach the program together, as a touchpad's tap gives them, and the window
// stays where it was when the pointer goes on; no move holds the pointer afterwards. The window
// side runs in a child process (this program again).

#include "platform/WinUser.h"

#include <gtest/gtest.h>
// After gtest: X11's macros (None, Bool ...) would clash with its names.
#include "support/XvfbSession.h"
#include <X11/Xatom.h>
#include "support/FakeInput.h"
#include "support/X11Windows.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCaptionHeight = 30;
constexpr wchar_t kTitle[] = L"caption tap";
std::atomic<bool> g_captionPressed { false };

LRESULT CaptionProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCHITTEST) {
        POINT at { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
        ScreenToClient(hwnd, &at);
        return at.y < kCaptionHeight ? HTCAPTION : HTCLIENT;
    }
    const LRESULT result = DefWindowProc(hwnd, msg, wParam, lParam);
    if (msg == WM_NCLBUTTONDOWN)
        g_captionPressed = true;  // whatever move the press began has begun
    return result;
}

// The window's top-left corner on the screen.
POINT OnScreen(Display* display, ::Window window)
{
    const RECT r = xvfbtest::ScreenRect(display, window);
    return { r.left, r.top };
}

void TapTheCaption()
{
    xvfbtest::FakeInput input;
    ASSERT_TRUE(input.Usable()) << "the XTEST extension is not there";
    Display* display = input.display;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = CaptionProc;
    wc.lpszClassName = L"CaptionTapWnd";
    RegisterClassEx(&wc);
    HWND hwnd = CreateWindowEx(0, wc.lpszClassName, kTitle, WS_POPUP | WS_VISIBLE, 200, 200, 400, 300, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(hwnd, nullptr);
    ::Window mine = 0;
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return (mine = xvfbtest::FindShown(display, "caption tap", false)) && xvfbtest::ManagerActive(display) == mine; }))
        << "the window never came up active";

    // Another program's window takes the activation: ours is not active when the tap comes.
    const ::Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 650, 400, 200, 150, 0, 0, 0);
    XStoreName(display, other, "other program");
    XMapWindow(display, other);
    XSync(display, False);
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return xvfbtest::ManagerActive(display) == other && GetActiveWindow() == nullptr; }))
        << "the other program never became active";
    const POINT before = OnScreen(display, mine);

    input.Click({ before.x + 100, before.y + kCaptionHeight / 2 });  // press and release at once
    ASSERT_TRUE(xvfbtest::PumpUntil([] { return g_captionPressed.load(); })) << "the press never reached the caption";
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return GetActiveWindow() == hwnd; })) << "the tap did not activate the window";
    input.MoveTo({ before.x + 350, before.y + 250 });
    XSync(display, False);
    ASSERT_TRUE(xvfbtest::ManagerCaughtUp(display));

    const POINT after = OnScreen(display, mine);
    EXPECT_EQ(after.x, before.x) << "the window followed the pointer after the tap";
    EXPECT_EQ(after.y, before.y) << "the window followed the pointer after the tap";
    const int grab = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                                  None, None, CurrentTime);
    EXPECT_EQ(grab, GrabSuccess) << "a move still holds the pointer";
    XUngrabPointer(display, CurrentTime);
    XDestroyWindow(display, other);
    XSync(display, False);
    DestroyWindow(hwnd);
}

}  // namespace

TEST(X11CaptionTap, APressAndReleaseTogetherLeaveTheWindowWhereItWas)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        TapTheCaption();
        return;
    }
    xvfbtest::RunWindowSide(xvfbtest::WindowSide(true));
}
