// The update dialog in a real X11 window on a private Xvfb server: the desktop shows the program's
// icon for it. The window lives in a child process (this program again), so that it chooses the
// X11 display from its start.
#include "updater/TipWnd.h"

#include "TestFolder.h"
#include "updater/UpdaterIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// After gtest and the framework: X11's macros (None, Bool ...) would clash with their names.
#include "support/XvfbSession.h"
#include "support/FakeInput.h"

namespace {

using IconSizes = std::vector<std::pair<long, long>>;

// The sizes in the desktop icon property (_NET_WM_ICON) of this process's mapped top-level
// window (its X class names the program); empty while it has none.
IconSizes OwnWindowIcon(Display* display)
{
    IconSizes sizes;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return sizes;
    for (unsigned i = 0; i < count && sizes.empty(); ++i) {
        XWindowAttributes attributes {};
        XClassHint hint {};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable
            || !XGetClassHint(display, children[i], &hint))
            continue;
        const bool ours = hint.res_name && std::string(hint.res_name) == program_invocation_short_name;
        XFree(hint.res_name);
        XFree(hint.res_class);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (!ours || XGetWindowProperty(display, children[i], XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                                        AnyPropertyType, &type, &format, &items, &after, &data) != Success || !data)
            continue;
        const auto* values = reinterpret_cast<const long*>(data);
        for (unsigned long at = 0; format == 32 && at + 2 <= items; at += 2 + values[at] * values[at + 1])
            sizes.emplace_back(values[at], values[at + 1]);
        XFree(data);
    }
    if (children)
        XFree(children);
    return sizes;
}

void ShowTheDialogOnTheServer()
{
    SkinUI::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
    ASSERT_TRUE(LoadUpdaterSkin());
    auto* dialog = new TipWnd();  // deleted with its window
    dialog->SetCurrentVersion(L"1.9.9.9");
    dialog->SetUpdateVersion(L"2.0.0.0");
    const HWND hwnd = dialog->Create(nullptr, kUpdaterTitle, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 400, 446, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const IconSizes expected { { 16, 16 }, { 24, 24 }, { 32, 32 }, { 48, 48 }, { 64, 64 }, { 128, 128 }, { 256, 256 } };
    IconSizes seen;
    EXPECT_TRUE(xvfbtest::PumpUntil([&] { return (seen = OwnWindowIcon(display)) == expected; }))
        << "the update dialog shows " << seen.size() << " icon sizes";
    XCloseDisplay(display);
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    xvfbtest::PumpUntil([&] { return !IsWindow(hwnd); });
}

}  // namespace

TEST(TipWndX11, UpdateDialogShowsTheProgramIcon)
{
    if (std::getenv("QUILL_TIPWND_X11_CHILD")) {
        ShowTheDialogOnTheServer();
        return;
    }
    if (!xvfbtest::XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    xvfbtest::XvfbSession server(200, 500, "1024x768x24");
    ASSERT_GE(server.Number(), 0) << "Xvfb did not start";
    TestFolder home;
    int status = -1;
    ASSERT_TRUE(server.RunSelf("TipWndX11.UpdateDialogShowsTheProgramIcon",
                               { "QUILL_TIPWND_X11_CHILD=1", "HOME=" + home.Path(), "TMPDIR=" + home.Path() }, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window side failed; status " << status;
}
