// Where the keys go on a private Xvfb server, with openbox and without a window manager: overlays
// over a window (a managed frame and an unmanaged layer, neither taking the activation) leave the
// keys with it, however they come up and when they are clicked; and a modifier let go while
// another program's window held the keyboard is up when the keys come back. The window side runs
// in a child process (this program again); a watcher thread there types and moves the X focus
// over its own connection, as a user and the window manager do.

#include "platform/WinUser.h"

#include <gtest/gtest.h>
// After gtest: X11's macros (None, Bool ...) would clash with its names.
#include "support/XvfbSession.h"
#include "support/FakeInput.h"
#include "support/X11Windows.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using xvfbtest::CentreOf;
using xvfbtest::FindShown;
using xvfbtest::FocusOf;
using xvfbtest::Framed;

struct KeySeen {
    HWND hwnd;
    UINT msg;
    WPARAM key;
};

std::mutex g_seenLock;
std::vector<KeySeen> g_keys;
std::atomic<int> g_framePresses { 0 };
HWND g_frame = nullptr;

LRESULT KeyboardProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
        std::lock_guard guard(g_seenLock);
        g_keys.push_back({ hwnd, msg, wParam });
    }
    if (msg == WM_LBUTTONDOWN && hwnd == g_frame)
        ++g_framePresses;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

size_t KeysSeen()
{
    std::lock_guard guard(g_seenLock);
    return g_keys.size();
}

KeySeen LastKey()
{
    std::lock_guard guard(g_seenLock);
    return g_keys.empty() ? KeySeen {} : g_keys.back();
}

void PressKey(xvfbtest::FakeInput& input, KeySym sym, bool down)
{
    input.key(input.display, XKeysymToKeycode(input.display, sym), down ? 1 : 0, 0);
    XSync(input.display, False);
}

HWND MakeWindow(const wchar_t* title, DWORD style, DWORD exStyle, RECT box, HWND owner)
{
    return CreateWindowEx(exStyle, L"KeyboardTestWnd", title, style, box.left, box.top, box.right - box.left,
                          box.bottom - box.top, owner, nullptr, nullptr, nullptr);
}

// Pumps until the key typed last has reached one of our windows; false when none came.
bool AwaitKey(size_t before)
{
    return xvfbtest::PumpUntil([&] { return KeysSeen() > before; });
}

void TypeOverOverlaysAndComeBack(bool windowManager)
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = KeyboardProc;
    wc.lpszClassName = L"KeyboardTestWnd";
    ASSERT_TRUE(RegisterClassEx(&wc));
    xvfbtest::FakeInput input;
    ASSERT_TRUE(input.Usable());
    Display* display = input.display;

    HWND owner = MakeWindow(L"keys owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, { 100, 100, 700, 500 }, nullptr);
    ASSERT_NE(owner, nullptr);
    SetActiveWindow(owner);
    ::Window ownerId = 0;
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return (ownerId = FindShown(display, "keys owner")) && FocusOf(display) == ownerId; }, 120000))
        << "the owner never came up with the keyboard";

    // As a page shows its overlays: a frame the window manager manages and a layer it does not.
    g_frame = MakeWindow(L"keys frame", WS_VISIBLE, WS_EX_NOACTIVATE, { 200, 250, 400, 400 }, owner);
    HWND layer = MakeWindow(L"keys layer", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, { 450, 250, 600, 400 }, owner);
    ASSERT_NE(g_frame, nullptr);
    ASSERT_NE(layer, nullptr);
    ::Window frameId = 0;
    ASSERT_TRUE(xvfbtest::PumpUntil([&] {
        frameId = FindShown(display, "keys frame");
        return frameId && Framed(display, frameId, windowManager) && FindShown(display, "keys layer");
    })) << "the overlays never came up";

    size_t before = KeysSeen();
    input.Type(XK_a);
    ASSERT_TRUE(AwaitKey(before)) << "the key went nowhere";
    EXPECT_EQ(LastKey().hwnd, owner) << "an overlay took the key";
    EXPECT_EQ(GetActiveWindow(), owner);

    // A click on the frame reaches it and leaves the keys where they were.
    input.Click(CentreOf(display, frameId));
    ASSERT_TRUE(xvfbtest::PumpUntil([] { return g_framePresses > 0; })) << "the click never reached the frame";
    before = KeysSeen();
    input.Type(XK_b);
    ASSERT_TRUE(AwaitKey(before));
    EXPECT_EQ(LastKey().hwnd, owner) << "the clicked frame took the keys";
    EXPECT_NE(FocusOf(display), frameId);

    // Alt goes down here, another program takes the keyboard, Alt comes up there, the keyboard
    // comes back: Escape is a plain key, as Alt is up.
    PressKey(input, XK_Alt_L, true);
    ASSERT_TRUE(xvfbtest::PumpUntil([] { return GetKeyState(VK_MENU) < 0; }));
    const ::Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 650, 550, 200, 150, 0, 0, 0);
    XStoreName(display, other, "other program");
    XMapWindow(display, other);
    XSync(display, False);
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return FindShown(display, "other program") != 0; }));
    XSetInputFocus(display, other, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(xvfbtest::PumpUntil([] { return GetActiveWindow() == nullptr; })) << "the keyboard never left";
    PressKey(input, XK_Alt_L, false);
    XSetInputFocus(display, ownerId, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return GetActiveWindow() == owner; })) << "the keyboard never came back";
    before = KeysSeen();
    input.Type(XK_Escape);
    ASSERT_TRUE(AwaitKey(before));
    EXPECT_EQ(LastKey().msg, static_cast<UINT>(WM_KEYDOWN)) << "Alt is still held for the program";
    EXPECT_EQ(LastKey().key, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_GE(GetKeyState(VK_MENU), 0);

    XDestroyWindow(display, other);
    XSync(display, False);
    DestroyWindow(layer);
    DestroyWindow(g_frame);
    DestroyWindow(owner);
}

}  // namespace

class X11Keyboard : public testing::TestWithParam<bool> {};

TEST_P(X11Keyboard, OverlaysLeaveTheKeysAndAModifierLetGoElsewhereIsUp)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        TypeOverOverlaysAndComeBack(GetParam());
        return;
    }
    xvfbtest::RunWindowSide(xvfbtest::WindowSide(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Windows, X11Keyboard, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "NoWindowManager"; });

namespace {

std::mutex g_charsLock;
std::wstring g_chars;

LRESULT TypingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CHAR) {
        std::lock_guard guard(g_charsLock);
        g_chars.push_back(static_cast<wchar_t>(wParam));
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

bool CharsHold(wchar_t wanted)
{
    std::lock_guard guard(g_charsLock);
    return g_chars.find(wanted) != std::wstring::npos;
}

// The window side: the program's first window takes the keyboard as soon as it shows, and the
// first keys typed compose through the input method ("q" then "e" make "é" by the compose table the
// parent gave).
void ComposeTheFirstKeys()
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = TypingProc;
    wc.lpszClassName = L"ComposeTestWnd";
    ASSERT_TRUE(RegisterClassEx(&wc));
    HWND window = CreateWindowEx(0, L"ComposeTestWnd", L"compose", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SetActiveWindow(window);
    xvfbtest::FakeInput input;
    ASSERT_TRUE(input.Usable());
    ::Window shown = 0;
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return (shown = FindShown(input.display, "compose")) && FocusOf(input.display) == shown; }))
        << "the window never came up with the keyboard";
    input.Type(XK_q);
    input.Type(XK_e);
    EXPECT_TRUE(xvfbtest::PumpUntil([] { return CharsHold(L'\u00E9'); })) << "the keys did not compose";
    std::lock_guard guard(g_charsLock);
    EXPECT_EQ(g_chars.find(L'q'), std::wstring::npos) << "the first key went by the input method";
    DestroyWindow(window);
}

}  // namespace

TEST(X11Keyboard, TheFirstKeysComposeThroughTheInputMethod)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        ComposeTheFirstKeys();
        return;
    }
    xvfbtest::WindowSide side;
    side.env = { "LC_ALL=C.UTF-8" };
    side.prepareHome = [](const std::string& home) -> std::vector<std::string> {
        const std::string composeFile = home + "/Compose";
        std::FILE* compose = std::fopen(composeFile.c_str(), "w");
        if (compose == nullptr)
            return {};
        std::fputs("<q> <e> : \"\u00E9\"\n", compose);
        std::fclose(compose);
        return { "XCOMPOSEFILE=" + composeFile };
    };
    xvfbtest::RunWindowSide(side);
}
