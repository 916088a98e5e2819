// A combo's open list on a real X server under openbox, left with Alt+F4 as a user leaves any
// window: the list closes, with the choice it opened on, and the window it belongs to stays. The
// window manager has Alt+F4 for its own (it closes the window it holds active), so while the list
// has the keys it must keep them. The window side runs in a child process (this program again)
// that chooses the X11 display from its start.

#include "ui/controls/ComboUI.h"

#include <gtest/gtest.h>

#include "ControlTestSupport.h"

// After gtest and the framework: X11's macros (None, Bool ...) would clash with their names.
#include "support/XvfbSession.h"
#include "support/FakeInput.h"
#include "support/X11Windows.h"
#include "support/WaysOut.h"

#include <cstdlib>
#include <string>

using namespace ctltest;
using xvfbtest::FakeInput;
using xvfbtest::PumpUntil;

namespace {

// The X window that has the keys is one the window manager does not frame: our list.
bool KeysInAPopup(Display* display)
{
    const ::Window focus = xvfbtest::FocusOf(display);
    XWindowAttributes attributes {};
    return focus > PointerRoot && XGetWindowAttributes(display, focus, &attributes) && attributes.override_redirect;
}

void LeaveAnOpenListWithAltF4()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    SkinHost host(L"<Window size=\"300,200\"><Font name=\"DejaVu Sans\" size=\"14\" default=\"true\"/>"
                  L"<VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"20,20,20,20\">"
                  L"<Combo name=\"combo\" height=\"30\" width=\"160\">"
                  L"<ListLabelElement text=\"一\" height=\"24\" selected=\"true\"/>"
                  L"<ListLabelElement text=\"二\" height=\"24\"/><ListLabelElement text=\"三\" height=\"24\"/>"
                  L"</Combo><Control/></VerticalLayout></Window>");
    ASSERT_NE(host.Create(nullptr, L"combo x11", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0), nullptr);
    ::SetWindowPos(host.GetHWND(), nullptr, 100, 100, 300, 200, SWP_NOZORDER);
    ::ShowWindow(host.GetHWND(), SW_SHOW);
    FakeInput input;
    ASSERT_TRUE(input.Usable()) << "the XTEST extension is not there";
    auto* combo = host.Find<CComboUI>(L"combo");
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return ::GetActiveWindow() == host.GetHWND() && combo->GetPos().right > 0; }, 60000));
    RECT window {};
    ::GetWindowRect(host.GetHWND(), &window);
    const RECT box = combo->GetPos();
    const POINT at { window.left + (box.left + box.right) / 2, window.top + (box.top + box.bottom) / 2 };
    ASSERT_TRUE(PumpUntil([&] {
        if (!combo->IsDropOpen())
            input.Click(at);
        return PumpUntil([&] { return combo->IsDropOpen() && KeysInAPopup(input.display); }, 2000);
    }, 60000)) << "the list never opened with the keys";
    waysout::TakeWay(input, waysout::Way::AltF4, xvfbtest::FocusOf(input.display), {});
    EXPECT_TRUE(PumpUntil([&] { return !combo->IsDropOpen(); }, 30000)) << "Alt+F4 left the list open";
    EXPECT_TRUE(::IsWindow(host.GetHWND())) << "Alt+F4 closed the window rather than its list";
    EXPECT_EQ(combo->GetCurSel(), 0);
}

}  // namespace

TEST(ComboX11, AltF4ClosesAnOpenListUnderAWindowManagerAndLeavesItsWindow)
{
    if (std::getenv("QUILL_X11_CHILD")) {
        ::setenv("QUILL_BACKEND", "x11", 1);  // other suites' set-up asks for the headless display
        return LeaveAnOpenListWithAltF4();
    }
    xvfbtest::RunWindowSide(xvfbtest::WindowSide(true, "800x600x24"));
}
