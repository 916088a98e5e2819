// The main window keeps the keys the user types into it on a private Xvfb server, with openbox and
// without a window manager: a file loaded on the cut page brings up the crop overlays, and typed
// keys still reach the start field; after Alt+Tab to another program and back (Alt let go there),
// Tab still moves the focus. The window lives in a child process (this program again) so that it
// chooses the X11 display from its start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "EditorTestSupport.h"
#include "base/StringHelpers.h"
#include "editor/mainwnd/MainWnd.h"
#include "ui/controls/OptionUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/TabLayoutUI.h"
// After gtest and the framework: X11's macros (None, Bool ...) would clash with their names.
#include "support/XvfbSession.h"
#include <X11/Xatom.h>
#include "support/FakeInput.h"
#include "support/X11Windows.h"

namespace {

using xvfbtest::AllWindows;
using xvfbtest::FindShown;
using xvfbtest::FocusOf;
using xvfbtest::ManagerActive;
using xvfbtest::Viewable;

template <class Done>
bool PumpUntil(Done done, int ms = 30000)
{
    return xvfbtest::PumpUntil(done, ms, &SkinUI::CPaintManagerUI::TranslateMessage);
}

// A key going down or up at a hand's pace: the server holds it back `pace` ms after the one
// before (openbox takes an Alt+Tab whose keys come at one instant for no Alt+Tab at all).
void Key(xvfbtest::FakeInput& input, KeySym sym, bool down, unsigned long pace = 0)
{
    input.key(input.display, XKeysymToKeycode(input.display, sym), down ? 1 : 0, pace);
    XSync(input.display, False);
}

// Whether the window manager shows its window switcher (openbox's focus-cycle popup).
bool SwitcherShown(Display* display)
{
    for (::Window w : AllWindows(display)) {
        XClassHint hint {};
        if (!XGetClassHint(display, w, &hint))
            continue;
        const bool switcher = hint.res_class && std::string(hint.res_class) == "OPENBOX_FOCUS_CYCLE_POPUP";
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (switcher && Viewable(display, w))
            return true;
    }
    return false;
}

// Alt+Tab at a hand's pace, Alt let go once the window manager holds the keyboard for its
// switcher (let go before, the release would reach the window with the focus and the switcher
// would wait for it for ever). A window manager on a loaded machine may miss the first Tab: the
// user lets go and tries again. `seen` holds once Alt is down for the window with the focus.
template <class Seen>
bool AltTab(xvfbtest::FakeInput& input, Seen seen)
{
    constexpr unsigned long kPace = 20;
    for (int attempt = 0; attempt < 5; ++attempt) {
        Key(input, XK_Alt_L, true);
        if (!PumpUntil(seen))
            return false;
        Key(input, XK_Tab, true, kPace);
        Key(input, XK_Tab, false, kPace);
        const bool switching = PumpUntil([&] { return SwitcherShown(input.display); }, 5000);
        Key(input, XK_Alt_L, false);
        if (switching)
            return true;
    }
    return false;
}

void KeepTheKeysWithTheOverlaysUp(bool windowManager)
{
    // Windows the test walks may go meanwhile (the window manager's frames): such a query fails
    // and is passed over, as the program's own connection does.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    ASSERT_TRUE(InstallLinkedSkins());
    xvfbtest::FakeInput input;
    ASSERT_TRUE(input.Usable()) << "the XTEST extension is not there";
    Display* display = input.display;
    // Another program's window, there before the editor, for Alt+Tab to go to.
    const ::Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 1300, 50, 200, 150, 0, 0, 0);
    XStoreName(display, other, "other program");
    XMapWindow(display, other);
    XSync(display, False);
    ASSERT_TRUE(PumpUntil([&] { return FindShown(display, "other program", windowManager) != 0; }, 120000));

    CMainWnd* main = OpenCutPageEditor("focus");
    ASSERT_NE(main, nullptr);
    CMainWnd& w = *main;
    ::Window mainId = 0;
    ASSERT_TRUE(PumpUntil([&] { return (mainId = FindShown(display, "Tessaly", windowManager)) != 0; }, 120000));
    const std::pair<SkinUI::CControlUI*, const wchar_t*> range[] = {
        { w.m_pOVertHour, L"00" }, { w.m_pOVerMinute, L"09" }, { w.m_pOVersecound, L"00" }, { w.m_pOVermillsecond, L"000" },
        { w.m_pstartHour, L"00" }, { w.m_pstartMinute, L"00" }, { w.m_pstartsecound, L"00" }, { w.m_pstartmillsecond, L"000" },
    };
    for (const auto& [field, text] : range)
        field->SetText(text);
    input.Click(ControlCentre(w.m_pstartsecound));
    ASSERT_TRUE(PumpUntil([&] { return w.GetPaintManager().GetFocus() == w.m_pstartsecound; })) << "the click never focused the field";

    // As loading a file does: the crop overlays come up over the preview.
    w.LayCutOverlay();
    ASSERT_TRUE(PumpUntil([&] { return FindShown(display, "Cover", windowManager) && FindShown(display, "conceal", windowManager); }))
        << "the crop overlays never came up";
    input.Type("3");
    input.Type("4");
    ASSERT_TRUE(PumpUntil([&] { return w.m_pstartsecound->GetText() == L"34"; }, 60000))
        << "the keys went elsewhere; the field holds " << WideToUtf8(w.m_pstartsecound->GetText().GetData());

    // Alt+Tab to the other program, Alt let go there, and back. The window manager cycles from the
    // window it counts as active: it must have taken the editor's as that first.
    const auto altDownHere = [] { return ::GetKeyState(VK_MENU) < 0; };
    if (windowManager) {
        ASSERT_TRUE(PumpUntil([&] { return ManagerActive(display) == mainId; })) << "the window manager never saw the editor active";
        ASSERT_TRUE(AltTab(input, altDownHere)) << "the window switcher never came up";
    } else {
        Key(input, XK_Alt_L, true);
        ASSERT_TRUE(PumpUntil(altDownHere));
        XSetInputFocus(display, other, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        Key(input, XK_Alt_L, false);
    }
    ASSERT_TRUE(PumpUntil([&] {
        return FocusOf(display) == other && ::GetActiveWindow() == nullptr
            && (!windowManager || (ManagerActive(display) == other && !SwitcherShown(display)));
    })) << "Alt+Tab never left";
    if (windowManager) {
        ASSERT_TRUE(AltTab(input, [] { return true; })) << "the window switcher never came up";
    } else {
        XSetInputFocus(display, mainId, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
    ASSERT_TRUE(PumpUntil([&] { return ::GetActiveWindow() == w.GetHWND(); })) << "Alt+Tab never came back";
    input.Type("Tab");
    EXPECT_TRUE(PumpUntil([&] { return w.GetPaintManager().GetFocus() == w.m_pstartmillsecond; }, 60000))
        << "Tab did not move the focus";

    ::DestroyWindow(w.GetHWND());
    if (main->WaitForWorkers(60000))
        delete main;
    XDestroyWindow(display, other);
    XSync(display, False);
}

}  // namespace

class MainWndFocusX11 : public testing::TestWithParam<bool> {};

TEST_P(MainWndFocusX11, KeysReachTheFieldsWithTheOverlaysUpAndAfterAltTab)
{
    if (std::getenv("QUILL_FOCUS_X11_CHILD")) {
        ::setenv("QUILL_BACKEND", "x11", 1);
        KeepTheKeysWithTheOverlaysUp(GetParam());
        return;
    }
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(650, 900, "1600x1000x24");
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    if (GetParam() && !server.StartWindowManager())
        GTEST_SKIP() << "openbox is not installed";
    const std::string home = EditorScratchFolder();
    int status = -1;
    const std::string name = std::string("Windows/MainWndFocusX11.KeysReachTheFieldsWithTheOverlaysUpAndAfterAltTab/")
        + (GetParam() ? "Openbox" : "NoWindowManager");
    ASSERT_TRUE(server.RunSelf(name, { "QUILL_FOCUS_X11_CHILD=1", "HOME=" + home, "TMPDIR=" + home, "XDG_DATA_HOME=" + home + "/data" },
                               status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window side failed; status " << status;
}

INSTANTIATE_TEST_SUITE_P(Windows, MainWndFocusX11, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "NoWindowManager"; });
