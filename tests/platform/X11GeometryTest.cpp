// Moving and sizing a top-level window several times in a row on a private Xvfb: the server's
// late reports of the earlier geometries must not pull the window back, while a move made by
// someone else (the desktop) is still followed, and several of those made while the window's
// thread is busy are never sent back. The window side runs in a child process (this program
// again) so it picks the X11 backend from its start; the test ends its Xvfb by id.

#include "platform/WinUser.h"

#include <gtest/gtest.h>
// After gtest: X11's macros (None, Bool ...) would clash with its names.
#include "support/XvfbSession.h"
#include "support/X11Windows.h"

#include <X11/Xatom.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr wchar_t kClass[] = L"X11GeometryWnd";
constexpr char kTitle[] = "geometry-under-test";
const RECT kSteps[] = { { 0, 0, 800, 600 }, { 10, 20, 410, 320 }, { 0, 0, 1280, 800 }, { 320, 140, 1600, 940 } };
const RECT kDesktopMove { 50, 60, 350, 260 };
const RECT kDesktopMoves[] = { { 40, 30, 440, 330 }, { 44, 33, 440, 330 }, { 48, 36, 440, 330 }, { 52, 39, 440, 330 } };

int g_strayMoves = 0;  // geometry changes that were neither the last request nor the desktop's move

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

LRESULT GeometryProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_WINDOWPOSCHANGED) {
        RECT now;
        GetWindowRect(hwnd, &now);
        if (!Same(now, kSteps[std::size(kSteps) - 1]) && !Same(now, kDesktopMove))
            ++g_strayMoves;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

::Window FindByTitle(Display* display)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, kTitle) == 0)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

RECT ServerGeometry(Display* display, ::Window xid)
{
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, xid, &root, &x, &y, &width, &height, &border, &depth);
    return { x, y, x + static_cast<int>(width), y + static_cast<int>(height) };
}

// Pumps the window's messages until `done` holds or ten seconds pass.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG msg;
    while (std::chrono::steady_clock::now() < until) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        if (done())
            return true;
        MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return false;
}

// The window under test at the first step, and the server's id of it (the window side, in the
// child process).
void CreateTheWindow(HWND& hwnd, Display*& display, ::Window& xid)
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = GeometryProc;
    wc.lpszClassName = kClass;
    ASSERT_TRUE(RegisterClassEx(&wc));
    const RECT& first = kSteps[0];
    hwnd = CreateWindowEx(0, kClass, L"geometry-under-test", WS_POPUP | WS_VISIBLE, first.left, first.top,
                          first.right - first.left, first.bottom - first.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return (xid = FindByTitle(display)) != 0; }));
    ASSERT_TRUE(PumpUntil([&] { return Same(ServerGeometry(display, xid), first); }));
}

void MoveSeveralTimesAndCheck()
{
    HWND hwnd = nullptr;
    Display* display = nullptr;
    ::Window xid = 0;
    ASSERT_NO_FATAL_FAILURE(CreateTheWindow(hwnd, display, xid));
    // As a window does while it is created and centred: no messages handled in between.
    for (const RECT& step : kSteps)
        SetWindowPos(hwnd, nullptr, step.left, step.top, step.right - step.left, step.bottom - step.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    g_strayMoves = 0;
    const RECT& last = kSteps[std::size(kSteps) - 1];
    RECT now {};
    EXPECT_TRUE(PumpUntil([&] { return Same(ServerGeometry(display, xid), last); }));
    // The desktop moves it: its report comes after every echo of ours, so once the window follows
    // it, all of those were handled.
    XMoveResizeWindow(display, xid, kDesktopMove.left, kDesktopMove.top, kDesktopMove.right - kDesktopMove.left,
                      kDesktopMove.bottom - kDesktopMove.top);
    XFlush(display);
    EXPECT_TRUE(PumpUntil([&] { return GetWindowRect(hwnd, &now) && Same(now, kDesktopMove); }))
        << "window at " << now.left << "," << now.top << " " << now.right - now.left << "x" << now.bottom - now.top;
    EXPECT_EQ(g_strayMoves, 0) << "the server's reports of earlier requests moved the window";
    const RECT server = ServerGeometry(display, xid);
    EXPECT_TRUE(Same(server, kDesktopMove)) << "server has " << server.left << "," << server.top << " "
                                            << server.right - server.left << "x" << server.bottom - server.top;
    XCloseDisplay(display);
    DestroyWindow(hwnd);
}

// The desktop moves the window four times while the window's thread is busy. The window takes
// each report as where it went, and asks nothing of the server: everything it asks reaches the
// server before its new title does, so the moves seen before the title are all the desktop's.
void DesktopMovesWhileBusyAreNotSentBack()
{
    HWND hwnd = nullptr;
    Display* display = nullptr;
    ::Window xid = 0;
    ASSERT_NO_FATAL_FAILURE(CreateTheWindow(hwnd, display, xid));
    XSelectInput(display, xid, StructureNotifyMask | PropertyChangeMask);
    for (const RECT& move : kDesktopMoves)
        XMoveResizeWindow(display, xid, move.left, move.top, move.right - move.left, move.bottom - move.top);
    XSync(display, False);
    const RECT& last = kDesktopMoves[std::size(kDesktopMoves) - 1];
    RECT now {};
    EXPECT_TRUE(PumpUntil([&] { return GetWindowRect(hwnd, &now) && Same(now, last); }))
        << "window at " << now.left << "," << now.top;
    SetWindowText(hwnd, L"geometry-settled");
    int configures = 0;
    bool titled = false;
    EXPECT_TRUE(PumpUntil([&] {
        while (!titled && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            configures += event.type == ConfigureNotify ? 1 : 0;
            titled = event.type == PropertyNotify && event.xproperty.atom == XA_WM_NAME;
        }
        return titled;
    })) << "the new title never reached the server";
    EXPECT_EQ(configures, static_cast<int>(std::size(kDesktopMoves))) << "the window sent the desktop's places back";
    const RECT server = ServerGeometry(display, xid);
    EXPECT_TRUE(Same(server, last)) << "server has " << server.left << "," << server.top;
    XCloseDisplay(display);
    DestroyWindow(hwnd);
}

TEST(X11Geometry, LastRequestWinsOverLateReportsAndDesktopMovesAreFollowed)
{
    if (std::getenv("QUILL_X11_CHILD"))
        return MoveSeveralTimesAndCheck();
    xvfbtest::RunWindowSide(xvfbtest::WindowSide(false, "1920x1080x24", 140));
}

TEST(X11Geometry, DesktopMovesMadeWhileTheWindowIsBusyAreNotSentBack)
{
    if (std::getenv("QUILL_X11_CHILD"))
        return DesktopMovesWhileBusyAreNotSentBack();
    xvfbtest::RunWindowSide(xvfbtest::WindowSide(false, "1920x1080x24", 140));
}

}  // namespace
