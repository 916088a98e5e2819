// A desktop dialog (a real zenity message box) opened from one of our windows on a private Xvfb
// server, with and without a window manager: it comes up above its owner and the owner's overlay
// (a popup no window manager stacks), centred on the owner when no
// window manager places it, holds the keyboard focus, and a click on its button reaches it, also
// after a tooltip of the owner has shown and gone. The file chooser, which ignores the owner zenity
// is given, is attached all the same, and closes with the Escape key it holds. The window side runs in a child process (this
// program again); a watcher thread there looks at the server over its own connection.

#include "platform/CommCtrl.h"
#include "platform/CommDlg.h"
#include "platform/WinUser.h"

#include <gtest/gtest.h>
// After gtest: X11's macros (None, Bool ...) would clash with its names.
#include "support/XvfbSession.h"
#include "support/FakeInput.h"
#include "support/X11Windows.h"

#include <X11/Xatom.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr char kTitle[] = "Quill dialog check";
constexpr RECT kOwnerBox { 500, 320, 1100, 680 };

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProc(hwnd, msg, wParam, lParam); }

using xvfbtest::Await;
using xvfbtest::FindShown;
using xvfbtest::ScreenRect;
using xvfbtest::StackedAbove;
using xvfbtest::TopOf;

// Whether the window, or a window inside the same frame, holds the keyboard focus.
bool HoldsFocus(Display* display, ::Window window)
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == window || (focus > 1 && TopOf(display, focus) == TopOf(display, window));
}

// What the watcher saw, checked by the window side once the dialog has ended.
struct Seen {
    bool dialogShown = false, tipGone = true, attached = false, above = false, aboveOverlay = false, focused = false,
         centred = true, clicked = false;
    RECT dialog {};
};

// Watches the server while the window side sits in the modal message box: waits for the dialog,
// lets the tip go as the pointer leaving would, checks stacking, focus and placement, then clicks
// the dialog's button. A dialog that never takes the click is closed by its connection so the
// box returns and the test fails instead of hanging.
void Watch(HWND tip, bool managed, bool chooser, const std::atomic<bool>& answered, Seen& seen)
{
    xvfbtest::FakeInput input;
    Display* display = input.display;
    if (!input.Usable())
        return;
    ::Window dialog = 0;
    seen.dialogShown = Await([&] { return (dialog = FindShown(display, kTitle)) != 0; });
    if (!seen.dialogShown)
        return;
    if (tip) {
        PostMessage(tip, TTM_TRACKACTIVATE, FALSE, 0);
        seen.tipGone = Await([&] { return !IsWindowVisible(tip); });
    }
    const ::Window ownerWindow = FindShown(display, "dialog owner"), overlay = FindShown(display, "dialog overlay");
    seen.attached = Await([&] {
        ::Window transientFor = 0;
        return XGetTransientForHint(display, dialog, &transientFor) && transientFor == ownerWindow;
    });
    seen.above = Await([&] { return StackedAbove(display, dialog, ownerWindow); });
    seen.aboveOverlay = Await([&] { return StackedAbove(display, dialog, overlay); });
    seen.focused = Await([&] { return HoldsFocus(display, dialog); });
    seen.dialog = ScreenRect(display, dialog);
    if (!managed) {
        const RECT& d = seen.dialog;
        seen.centred = std::abs((d.left + d.right) - (kOwnerBox.left + kOwnerBox.right)) <= 2
            && std::abs((d.top + d.bottom) - (kOwnerBox.top + kOwnerBox.bottom)) <= 2;
    }
    // The message box's only button, "OK", sits at its bottom right; the chooser takes Escape.
    if (chooser)
        input.Type("Escape");
    else
        input.Click({ seen.dialog.right - 45, seen.dialog.bottom - 28 });
    seen.clicked = Await([&] { return answered.load(); }, std::chrono::seconds(10));
    if (!seen.clicked) {
        XKillClient(display, dialog);
        XFlush(display);
    }
}

// The dialog's answer: IDOK for the message box's button, IDCANCEL for a chooser left with Escape.
int RunDialog(HWND owner, bool chooser)
{
    if (!chooser)
        return MessageBox(owner, L"Leave now?", L"Quill dialog check", MB_OK);
    wchar_t file[MAX_PATH] = {};
    OPENFILENAMEW ofn {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = L"Quill dialog check";
    return GetOpenFileName(&ofn) ? IDOK : IDCANCEL;
}

// The window a dialog is opened from, at kOwnerBox.
HWND MakeOwner()
{
    WNDCLASSEXW wc {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = L"DialogOwnerWnd";
    RegisterClassEx(&wc);
    return CreateWindowEx(0, L"DialogOwnerWnd", L"dialog owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, kOwnerBox.left,
                          kOwnerBox.top, kOwnerBox.right - kOwnerBox.left, kOwnerBox.bottom - kOwnerBox.top, nullptr,
                          nullptr, nullptr, nullptr);
}

void OpenDialogFromWindow(bool withTip, bool chooser)
{
    const bool managed = std::getenv("QUILL_TEST_WM") != nullptr;
    InitCommonControls();
    HWND owner = MakeOwner();
    ASSERT_NE(owner, nullptr);
    // Over the owner's middle, where the dialog comes up, as the editor's video overlays lie.
    HWND overlay = CreateWindowEx(WS_EX_TOOLWINDOW, L"DialogOwnerWnd", L"dialog overlay", WS_POPUP | WS_VISIBLE,
                                  kOwnerBox.left + 50, kOwnerBox.top + 50, 400, 260, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(overlay, nullptr);
    SetActiveWindow(owner);
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return GetActiveWindow() == owner; }));
    HWND tip = nullptr;
    if (withTip) {
        tip = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
        ASSERT_NE(tip, nullptr);
        TTTOOLINFOW tool {};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND;
        tool.hwnd = owner;
        tool.uId = reinterpret_cast<UINT_PTR>(owner);
        tool.lpszText = const_cast<LPWSTR>(L"Close the window");
        SendMessage(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessage(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(kOwnerBox.left + 200, kOwnerBox.top + 150));
        SendMessage(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
        ASSERT_TRUE(IsWindowVisible(tip));
    }
    std::atomic<bool> answered { false };
    Seen seen;
    std::thread watcher([&] { Watch(tip, managed, chooser, answered, seen); });
    const int answer = RunDialog(owner, chooser);
    answered = true;
    watcher.join();
    ASSERT_TRUE(seen.dialogShown) << "the dialog never came up";
    EXPECT_TRUE(seen.tipGone);
    EXPECT_TRUE(seen.attached) << "the dialog is not attached to its owner";
    EXPECT_TRUE(seen.above) << "the dialog is not above its owner";
    EXPECT_TRUE(seen.aboveOverlay) << "the dialog is not above its owner's overlay";
    EXPECT_TRUE(seen.focused) << "the dialog does not hold the keyboard focus";
    EXPECT_TRUE(seen.centred) << "the dialog is not centred on its owner: " << seen.dialog.left << "," << seen.dialog.top
                              << " " << seen.dialog.right << "," << seen.dialog.bottom;
    EXPECT_TRUE(seen.clicked) << "the click (or key) on the dialog was lost";
    EXPECT_EQ(answer, chooser ? IDCANCEL : IDOK);
    DestroyWindow(owner);
}

// Runs the window side with zenity's settings in its home, under openbox when `managed`.
void RunOnPrivateServer(bool managed)
{
    if (!xvfbtest::Exists("/usr/bin/zenity"))
        GTEST_SKIP() << "zenity is not installed";
    xvfbtest::WindowSide side(managed, "1600x1000x24");  // room for the file chooser centred on its owner
    side.prepareHome = [](const std::string& home) -> std::vector<std::string> {
        return { "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home, "XDG_DATA_HOME=" + home, "GTK_A11Y=none",
                 "NO_AT_BRIDGE=1" };
    };
    if (managed)
        side.env.push_back("QUILL_TEST_WM=1");
    xvfbtest::RunWindowSide(side);
}

struct DialogCase {
    const char* name;
    bool managed;
    bool withTip;
    bool chooser;
};

class X11Dialog : public testing::TestWithParam<DialogCase> {};

TEST_P(X11Dialog, ComesUpAboveItsOwnerWithTheFocusAndTakesTheClick)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        OpenDialogFromWindow(GetParam().withTip, GetParam().chooser);
        return;
    }
    RunOnPrivateServer(GetParam().managed);
}

INSTANTIATE_TEST_SUITE_P(Windows, X11Dialog,
                         testing::Values(DialogCase { "NoWindowManager", false, false, false },
                                         DialogCase { "NoWindowManagerAfterTip", false, true, false },
                                         DialogCase { "Openbox", true, false, false },
                                         DialogCase { "OpenboxAfterTip", true, true, false },
                                         DialogCase { "FileChooser", false, false, true },
                                         DialogCase { "OpenboxFileChooser", true, false, true }),
                         [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Where the colour chooser's hook moves it: near the owner's top-left corner, away from where the
// desktop or our centring would put it.
constexpr POINT kHookTarget { kOwnerBox.left + 30, kOwnerBox.top + 40 };

struct HookSeen {
    int calls = 0;
    bool moved = false;
    bool cancelled = false;
    RECT dialog {};
};
HookSeen g_hookSeen;

// As the dialog comes up: move it, wait until the server shows it there, then leave it with the
// Escape key it holds.
UINT_PTR MovingHook(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    if (msg != WM_INITDIALOG)
        return 0;
    ++g_hookSeen.calls;
    SetWindowPos(dialog, nullptr, kHookTarget.x, kHookTarget.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // A window manager puts its frame where we asked: the dialog itself lies inside the frame.
    g_hookSeen.moved = Await([&] {
        return GetWindowRect(dialog, &g_hookSeen.dialog) && std::abs(g_hookSeen.dialog.left - kHookTarget.x) <= 12
            && g_hookSeen.dialog.top >= kHookTarget.y && g_hookSeen.dialog.top - kHookTarget.y <= 60;
    });
    // Escape goes to the window with the focus: wait until that is the dialog, not its owner.
    xvfbtest::FakeInput input;
    const ::Window owner = input.Usable() ? FindShown(input.display, "dialog owner") : 0;
    if (owner && Await([&] {
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(input.display, &focus, &revert);
            return focus > 1 && TopOf(input.display, focus) != TopOf(input.display, owner);
        }))
        input.Type("Escape");
    return 0;
}

void ChooseColourWithHook()
{
    HWND owner = MakeOwner();
    ASSERT_NE(owner, nullptr);
    SetActiveWindow(owner);
    ASSERT_TRUE(xvfbtest::PumpUntil([&] { return GetActiveWindow() == owner; }));
    CHOOSECOLORW cc {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = RGB(10, 20, 30);
    cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
    cc.lpfnHook = MovingHook;
    EXPECT_FALSE(ChooseColorW(&cc)) << "left with Escape";
    EXPECT_EQ(g_hookSeen.calls, 1) << "the hook hears WM_INITDIALOG once, as the dialog comes up";
    EXPECT_TRUE(g_hookSeen.moved) << "the chooser is at " << g_hookSeen.dialog.left << "," << g_hookSeen.dialog.top
                                  << ", not moved to " << kHookTarget.x << "," << kHookTarget.y;
    DestroyWindow(owner);
}

}  // namespace

TEST(X11ColourDialog, HookMovesTheChooserWithoutAWindowManager)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        ChooseColourWithHook();
        return;
    }
    RunOnPrivateServer(false);
}

TEST(X11ColourDialog, HookMovesTheChooserUnderOpenbox)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        ChooseColourWithHook();
        return;
    }
    RunOnPrivateServer(true);
}
